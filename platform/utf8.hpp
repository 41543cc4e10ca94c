#pragma once
// UTF-8 as the native side reads it: one decoder of sequences, and cutting text without splitting
// a character.
#include <cstddef>
#include <string>
#include <string_view>

namespace zirvanta::platform {

/// One sequence of UTF-8 bytes, read from a lead byte of 0x80 or above.
struct Utf8Sequence {
  std::size_t length;  // a character's bytes; when not valid, those that become one U+FFFD
  bool valid;          // well-formed: no overlong form, no surrogate, nothing above U+10FFFF
};

/// The sequence at `at` (a byte of 0x80 or above, before `end`). An invalid one is its lead and
/// the bytes that could still have continued it, up to the first that cannot (at least 1).
Utf8Sequence utf8_sequence(const char* at, const char* end);

/// The length of the well-formed sequence at `at` (lead byte 0x80 or above), or 0 when it is not one.
inline std::size_t utf8_sequence_length(const char* at, const char* end) {
  const Utf8Sequence sequence = utf8_sequence(at, end);
  return sequence.valid ? sequence.length : 0;
}

/// Whether `text` is well-formed UTF-8 throughout (NUL included).
bool is_utf8(std::string_view text);

/// The code point of the well-formed sequence of `length` bytes at `at` (a lone ASCII byte too).
char32_t utf8_code_point(const char* at, std::size_t length);

/// `text` whole when it holds at most `count` characters, else its first `count` characters
/// followed by "…". Counts UTF-8 lead bytes, so a cut never falls inside a character.
std::string cut_characters(std::string_view text, std::size_t count);

/// The most of an argument an error text echoes: a value of megabytes would come back whole.
inline constexpr std::size_t kEchoedArgumentCharacters = 200;

/// An argument as an error text echoes it.
inline std::string echoed_argument(std::string_view text) { return cut_characters(text, kEchoedArgumentCharacters); }

}  // namespace zirvanta::platform
