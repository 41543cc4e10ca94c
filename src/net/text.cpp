/*
 * Trims and lower-cases text for the provider requests. The Unicode trim first strips ASCII white
 * space byte by byte and decodes UTF-8 only if a non-ASCII byte is then left at either end. The
 * trimming functions return views into the caller's text, so that text must outlive the result.
 */
#include "net/text.hpp"

#include <cstdint>

#include "platform/utf8.hpp"

namespace zirvanta::net {

namespace {

bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// The length of the character at `at` when it is well-formed white space, else 0.
std::size_t white_space_length(std::string_view text, std::size_t at) {
  // `at` must lie inside the text. An ASCII byte is a character of length 1 and needs no sequence
  // check.
  std::size_t length = 1;
  if (static_cast<unsigned char>(text[at]) >= 0x80) {
    const platform::Utf8Sequence sequence = platform::utf8_sequence(text.data() + at, text.data() + text.size());
    if (!sequence.valid) return 0;
    length = sequence.length;
  }
  return is_white_space(platform::utf8_code_point(text.data() + at, length)) ? length : 0;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  // Most texts end in ASCII on both sides: those are trimmed without decoding.
  auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  auto ascii_space = [&](char c) { return ascii(c) && is_white_space(static_cast<unsigned char>(c)); };
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  // An ASCII byte still at an end is not white space, so two of them mean nothing is left to trim.
  if (text.empty() || (ascii(text.front()) && ascii(text.back()))) return text;
  while (!text.empty()) {
    std::size_t length = white_space_length(text, 0);
    if (length == 0) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // Steps back over at most three continuation bytes to the lead byte. U+3000 is E3 80 80, so
    // two steps find its start.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
    std::size_t length = text.size() - start;
    // The character must reach exactly to the end of the text; a stray continuation byte after it
    // stops the trim.
    if (white_space_length(text, start) != length) break;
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
