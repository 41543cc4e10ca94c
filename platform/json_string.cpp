#include "platform/json_string.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

namespace zirvanta::platform {

namespace {

// The bytes a string holds as they are: ASCII that is not a control, a quote or a backslash.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

}  // namespace

// Eight bytes at a time. In each mask the lowest flagged byte is the first one that is not
// plain: the subtractions only borrow upwards from a match.
const char* json_plain_run_end(const char* at, const char* end) {
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  auto first_special = [](const char* word_at) {
    std::uint64_t word;
    std::memcpy(&word, word_at, sizeof word);
    const std::uint64_t quote = word ^ (kOnes * '"'), backslash = word ^ (kOnes * '\\');
    return (((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | word) & kHigh;
  };
  if (end - at < 8) {
    while (at != end && kPlain[static_cast<unsigned char>(*at)]) ++at;
    return at;
  }
  for (; end - at >= 8; at += 8)
    if (const std::uint64_t special = first_special(at)) return at + std::countr_zero(special) / 8;
  // The last bytes in one word ending at `end`: those before `at` in it are known plain.
  if (at != end) {
    if (const std::uint64_t special = first_special(end - 8)) return end - 8 + std::countr_zero(special) / 8;
  }
  return end;
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char* const end = text.data() + text.size();
  if (json_plain_run_end(text.data(), end) == end) {  // the common case: nothing to escape
    const std::size_t start = out.size();
    out.resize(start + text.size() + 2);
    out[start] = '"';
    std::memcpy(out.data() + start + 1, text.data(), text.size());
    out.back() = '"';
    return;
  }
  const std::size_t start = out.size();
  out += '"';
  for (const char* at = text.data();;) {
    const char* plain = json_plain_run_end(at, end);
    out.append(at, plain);
    if (plain == end) break;
    const auto byte = static_cast<unsigned char>(*plain);
    if (byte >= 0x80) {
      const std::size_t length = utf8_sequence_length(plain, end);
      if (length == 0) {
        // Invalid UTF-8: nlohmann's replacement decides how many bytes each U+FFFD stands for.
        out.resize(start);
        out += compact_json(nlohmann::json(text));
        return;
      }
      out.append(plain, length);
      at = plain + length;
      continue;
    }
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    at = plain + 1;
  }
  out += '"';
}

}  // namespace zirvanta::platform
