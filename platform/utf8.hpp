#pragma once
// Cutting UTF-8 text without splitting a character.
#include <cstddef>
#include <string>
#include <string_view>

namespace zirvanta::platform {

/// `text` whole when it holds at most `count` characters, else its first `count` characters
/// followed by "…". Counts UTF-8 lead bytes, so a cut never falls inside a character.
std::string cut_characters(std::string_view text, std::size_t count);

/// The most of an argument an error text echoes: a value of megabytes would come back whole.
inline constexpr std::size_t kEchoedArgumentCharacters = 200;

/// An argument as an error text echoes it.
inline std::string echoed_argument(std::string_view text) { return cut_characters(text, kEchoedArgumentCharacters); }

}  // namespace zirvanta::platform
