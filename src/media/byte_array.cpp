#include "media/byte_array.hpp"

#include <array>
#include <cstdint>

namespace zirvanta::media {

namespace {

// Each byte's decimal digits followed by a comma, and how many characters that is.
struct Digits {
  std::array<char, 4> text{};
  std::uint8_t size = 0;
};

constexpr std::array<Digits, 256> make_digit_table() {
  std::array<Digits, 256> table{};
  for (int value = 0; value < 256; ++value) {
    Digits& d = table[static_cast<std::size_t>(value)];
    if (value >= 100) d.text[d.size++] = static_cast<char>('0' + value / 100);
    if (value >= 10) d.text[d.size++] = static_cast<char>('0' + value / 10 % 10);
    d.text[d.size++] = static_cast<char>('0' + value % 10);
    d.text[d.size++] = ',';
  }
  return table;
}

constexpr std::array<Digits, 256> kDigits = make_digit_table();

}  // namespace

std::string byte_array_json(std::string_view bytes) {
  if (bytes.empty()) return "[]";
  std::size_t size = 1;  // "[", and the last comma becomes "]"
  for (unsigned char byte : bytes) size += kDigits[byte].size;
  // Every entry is copied whole (4 characters) and the next one overwrites the excess, so the text
  // gets 3 spare characters at its end, cut off again without a new allocation.
  std::string out(size + 3, '\0');
  char* at = out.data();
  *at++ = '[';
  for (unsigned char byte : bytes) {
    const Digits& d = kDigits[byte];
    for (std::size_t i = 0; i < 4; ++i) at[i] = d.text[i];
    at += d.size;
  }
  out.resize(size);
  out.back() = ']';
  return out;
}

}  // namespace zirvanta::media
