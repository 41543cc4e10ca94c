/*
 * Trims Unicode white space from UTF-8 text and strips double quotes from it. Trimming works on
 * whole sequences: sequence_size gives the length a lead byte promises, decode turns those bytes
 * into a code point, and is_white_space decides whether the end moves inward. A sequence that
 * fails to decode stops the trim at that end. Nothing is copied while trimming, so the result
 * points into the caller's bytes and must not outlive them.
 */
#include "conversation/text.hpp"

#include <cstdint>

namespace zirvanta::conversation {

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// The code point of `bytes` when they are exactly one well-formed sequence.
bool decode(std::string_view bytes, char32_t& out) {
  // Through uint8_t, because a plain char may be signed and a byte such as 0xC2 would then compare
  // as negative.
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  std::size_t size = bytes.size();
  if (size == 1 && byte(0) < 0x80) {
    out = byte(0);
    return true;
  }
  if (size < 2 || size > 4) return false;
  std::uint8_t lead = byte(0);
  char32_t value = size == 2 ? lead & 0x1f : size == 3 ? lead & 0x0f : lead & 0x07;
  if ((size == 2 && (lead & 0xe0) != 0xc0) || (size == 3 && (lead & 0xf0) != 0xe0) ||
      (size == 4 && (lead & 0xf8) != 0xf0))
    return false;
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return false;
    // Each continuation byte adds six bits: C2 A0 starts as 0x02 and becomes (0x02 << 6) | 0x20 =
    // 0xA0, the no-break space.
    value = (value << 6) | (byte(i) & 0x3f);
  }
  // Indexed by sequence length; C0 A0 decodes to 0x20, below the 0x80 that two bytes must reach,
  // so it does not pass as a space.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[size]) return false;  // overlong
  out = value;
  return true;
}

// The length a lead byte announces, or 0 for a continuation byte or 0xF8 and above, which cannot
// start a sequence.
std::size_t sequence_size(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xe0) == 0xc0) return 2;
  if ((lead & 0xf0) == 0xe0) return 3;
  if ((lead & 0xf8) == 0xf0) return 4;
  return 0;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  char32_t c = 0;
  while (!text.empty()) {
    std::size_t size = sequence_size(static_cast<std::uint8_t>(text.front()));
    if (size == 0 || size > text.size() || !decode(text.substr(0, size), c) || !is_white_space(c)) break;
    text.remove_prefix(size);
  }
  // Walks back over at most three continuation bytes to find the last sequence: in 61 E3 80 80
  // start moves from 3 to 1, the three bytes decode to U+3000, and only 61 remains.
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xc0) == 0x80) --start;
    if (!decode(text.substr(start), c) || !is_white_space(c)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string without_double_quotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '"') out += c;
  return out;
}

}  // namespace zirvanta::conversation
