#include "net/text.hpp"

#include <cstdint>

namespace zirvanta::net {

namespace {

bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// The code point of the UTF-8 sequence text[at, at + length); anything malformed is not white space.
std::uint32_t decode(std::string_view text, std::size_t at, std::size_t length) {
  auto lead = static_cast<unsigned char>(text[at]);
  if (length == 1) return lead;
  constexpr std::uint32_t kMalformed = 0xffffffff;
  constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  std::uint32_t c = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xc0) != 0x80) return kMalformed;
    c = (c << 6) | (next & 0x3f);
  }
  return c < kSmallest[length] ? kMalformed : c;
}

std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xe0) == 0xc0) return 2;
  if ((lead & 0xf0) == 0xe0) return 3;
  if ((lead & 0xf8) == 0xf0) return 4;
  return 0;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  // Most texts end in ASCII on both sides: those are trimmed without decoding.
  auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  auto ascii_space = [&](char c) { return ascii(c) && is_white_space(static_cast<unsigned char>(c)); };
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  if (text.empty() || (ascii(text.front()) && ascii(text.back()))) return text;
  while (!text.empty()) {
    std::size_t length = sequence_length(static_cast<unsigned char>(text.front()));
    if (length == 0 || length > text.size() || !is_white_space(decode(text, 0, length))) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
    std::size_t length = text.size() - start;
    if (sequence_length(static_cast<unsigned char>(text[start])) != length || !is_white_space(decode(text, start, length))) {
      break;
    }
    text.remove_suffix(length);
  }
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string_view trim_end_char(std::string_view text, char suffix) {
  while (!text.empty() && text.back() == suffix) text.remove_suffix(1);
  return text;
}

}  // namespace zirvanta::net
