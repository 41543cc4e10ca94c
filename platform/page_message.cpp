/*
 * Turns a page message into a PageCall: split_page_message cuts the one-string form into fields,
 * and read_page_call checks the name, reads headers and arguments through parse_page_json, or
 * decodes a base64 body. The first failed check ends the reading with its Error.
 */
#include "platform/page_message.hpp"

#include <glib.h>

#include <algorithm>

#include "platform/gobject_ptr.hpp"
#include "platform/page_json.hpp"

namespace zirvanta::platform {

namespace {

bool is_clean_name(const std::string& name) {
  if (!g_utf8_validate_len(name.data(), name.size(), nullptr)) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // As unsigned char, the bytes from 0x80 up in UTF-8 letters pass; as negative signed values
    // they would fall below 0x20.
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

}  // namespace

PageMessage split_page_message(std::string_view whole) {
  PageMessage read;
  std::size_t first = whole.find('\n');
  // npos is passed on as it is, since npos + 1 would wrap to 0 and search from the start. Line
  // breaks after the second stay in arguments.
  std::size_t second = first == std::string_view::npos ? first : whole.find('\n', first + 1);
  if (second == std::string_view::npos) return read;
  read.key = whole.substr(0, first);
  read.name = whole.substr(first + 1, second - first - 1);
  read.arguments = whole.substr(second + 1);
  return read;
}

Result<PageCall> read_page_call(PageMessage message) {
  PageCall call;
  if (!is_clean_name(message.name)) return Error{"The call's command name is not valid text."};
  call.name = std::move(message.name);

  if (!message.headers.empty()) {
    ZIRVANTA_TRY(parsed, parse_page_json(message.headers, "The call's headers"));
    if (parsed->is_object()) {
      for (auto& [name, value] : parsed->items()) {
        if (value.is_string()) call.headers[name] = value.get<std::string>();
      }
    }
  }
  // A raw body wins over arguments, and an empty one still counts as bytes.
  if (message.bytes_base64) {
    gsize length = 0;
    GCharPtr data(reinterpret_cast<char*>(g_base64_decode(message.bytes_base64->c_str(), &length)));
    call.payload.is_bytes = true;
    if (data) call.payload.bytes.assign(data.get(), data.get() + length);
  } else if (!message.arguments.empty()) {
    ZIRVANTA_TRY(parsed, parse_page_json(message.arguments, "The call's arguments"));
    call.payload.json = std::move(*parsed);
  }
  return call;
}

}  // namespace zirvanta::platform
