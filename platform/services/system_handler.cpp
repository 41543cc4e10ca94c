/*
 * Vets an address and hands it to the desktop's default handler through GIO. The query of the
 * address is edited by one shared routine that walks its parts and lets a callback keep, replace
 * or drop each one; one callback hides key values for error texts, the other removes attachments
 * from mail addresses. A caller takes the address from its arguments first and then asks for it to
 * be opened, where the bytes, the scheme and the parsed form are checked before anything is
 * launched or recorded.
 */
#include "platform/services/system_handler.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <functional>

#include "platform/gobject_ptr.hpp"
#include "platform/protocol.hpp"
#include "platform/utf8.hpp"
#include "platform/services/test_hooks.hpp"

namespace zirvanta::platform::services {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  return text;
}

/// The decoded, lower-case name of a "name=value" query part ("" when it does not decode).
std::string part_name(std::string_view part) {
  // A part without "=" is all name, since substr then takes the whole of it.
  const std::string raw(part.substr(0, part.find('=')));
  // Decoding comes before the comparison, so an escaped spelling such as "%61ttach" is still
  // recognised as "attach".
  GCharPtr decoded(g_uri_unescape_string(raw.c_str(), nullptr));
  return decoded ? lower(decoded.get()) : std::string();
}

/// `uri` with each query part replaced by what `rewrite` makes of it (nothing: dropped).
std::string rewrite_query(std::string_view uri, const std::function<std::optional<std::string>(std::string_view)>& rewrite) {
  const std::size_t question = uri.find('?');
  if (question == std::string_view::npos) return std::string(uri);
  const std::size_t hash = uri.find('#', question);
  const std::string_view query = uri.substr(question + 1, hash == std::string_view::npos ? std::string_view::npos : hash - question - 1);
  std::string kept;
  // The bound is inclusive so that an empty last part is visited too. For "a=1&attach=f&b=2" the
  // parts start at 0, 4 and 13; with the middle one dropped, `kept` ends as "a=1&b=2".
  for (std::size_t start = 0; start <= query.size();) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    if (auto part = rewrite(query.substr(start, end - start))) kept += (kept.empty() ? "" : "&") + *part;
    start = end + 1;
  }
  std::string out(uri.substr(0, question));
  // When every part is dropped the "?" goes as well: "mailto:x?attach=f" becomes "mailto:x".
  if (!kept.empty()) out += "?" + kept;
  if (hash != std::string_view::npos) out += uri.substr(hash);
  return out;
}

}  // namespace

bool is_outside_scheme(const std::string& uri) { return protocol::has_outside_scheme(uri); }

std::string shown_uri(std::string_view uri) {
  if (uri.find('?') == std::string_view::npos) return std::string(uri);
  return rewrite_query(uri, [](std::string_view part) -> std::optional<std::string> {
    if (part_name(part) == "key") return std::string("key=(hidden)");
    return std::string(part);
  });
}

std::string without_attachments(std::string_view mailto) {
  return rewrite_query(mailto, [](std::string_view part) -> std::optional<std::string> {
    if (part_name(part).rfind("attach", 0) == 0) return std::nullopt;  // attach, attachment
    return std::string(part);
  });
}

Result<std::string> address_to_open(const CommandArgs& args, const std::string& key) {
  ZIRVANTA_TRY(address, args.text_or_missing(key));
  const nlohmann::json* with = args.given("with");
  if (with && !with->is_null()) return Error{"Opening with a named program is not supported; links open in the default handler."};
  return address;
}

Result<Unit> open_with_system_handler(const std::string& requested, const char* by) {
  // Compared as unsigned, because bytes of 0x80 and above would be negative in a signed char and
  // fail as control bytes.
  const bool clean = std::none_of(requested.begin(), requested.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
  const std::string uri = requested.rfind("mailto:", 0) == 0 ? without_attachments(requested) : requested;
  GUri* parsed = clean && is_outside_scheme(uri) ? g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr) : nullptr;
  bool well_formed = parsed != nullptr;
  if (parsed) {
    const std::string scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);
    if ((scheme == "http" || scheme == "https") && (!host || !*host)) well_formed = false;
    // `host` points into the parsed URI, so it must not be read after this.
    g_uri_unref(parsed);
  }
  if (!well_formed) return Error{"The address " + echoed_argument(shown_uri(requested)) + " is not one the system handler may open."};

  // Recording comes after the checks, so a refused address leaves no entry, and it returns before
  // anything is launched.
  if (test_hooks::recording()) {
    test_hooks::record({{"launch", uri}, {"by", by}});
    return Unit{};
  }
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) {
    GErrorPtr error(raw);
    return Error{"The system could not open " + shown_uri(uri) + ": " + (error ? error->message : "unknown error")};
  }
  return Unit{};
}

}  // namespace zirvanta::platform::services
