/*
 * Decodes and cuts UTF-8 byte by byte. One routine judges a multi-byte sequence from its lead
 * byte, and the whole-text check skips ASCII itself and steps through the rest by the lengths that
 * routine returns.
 */
#include "platform/utf8.hpp"

namespace zirvanta::platform {

Utf8Sequence utf8_sequence(const char* at, const char* end) {
  const auto lead = static_cast<unsigned char>(at[0]);
  std::size_t needed = 0;
  unsigned char lower = 0x80, upper = 0xBF;  // the range of the byte after the lead
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) lower = 0xA0;  // overlong
    if (lead == 0xED) upper = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;  // overlong
    if (lead == 0xF4) upper = 0x8F;  // beyond U+10FFFF
  } else {
    return {1, false};
  }
  std::size_t length = 1;
  for (; length <= needed; ++length) {
    if (at + length >= end) return {length, false};
    const auto byte = static_cast<unsigned char>(at[length]);
    if (byte < lower || byte > upper) return {length, false};
    // Only the byte after the lead has a narrowed range. E2 82 41 stops at 41 with length 2,
    // leaving 41 to be read afresh.
    lower = 0x80;
    upper = 0xBF;
  }
  return {length, true};
}

bool is_utf8(std::string_view text) {
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    if (static_cast<unsigned char>(*at) < 0x80) {
      ++at;
      continue;
    }
    const Utf8Sequence sequence = utf8_sequence(at, end);
    if (!sequence.valid) return false;
    at += sequence.length;
  }
  return true;
}

char32_t utf8_code_point(const char* at, std::size_t length) {
  const auto lead = static_cast<unsigned char>(at[0]);
  if (length == 1) return lead;
  // The mask keeps the lead's payload bits: for C3 A9 it is 0x1F, giving 3, and then 3 << 6 | 0x29
  // is U+00E9.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(at[i]) & 0x3F);
  return code;
}

std::string cut_characters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    // `seen` is compared before it grows, so "abc" with a count of 2 is cut at c.
    if (!continuation && seen++ == count) return std::string(text.substr(0, i)) + "…";
  }
  return std::string(text);
}

}  // namespace zirvanta::platform
