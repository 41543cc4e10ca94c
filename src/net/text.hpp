#pragma once
// Text helpers shared by the provider requests.
#include <string>
#include <string_view>

namespace zirvanta::net {

/// `text` without the Unicode white space (the White_Space property) at both ends. Bytes that are
/// not UTF-8 count as text.
std::string_view trim_unicode_whitespace(std::string_view text);

/// `text` with A to Z lower-cased, every other byte unchanged.
std::string ascii_lower(std::string_view text);

/// `text` without every trailing `suffix` character.
std::string_view trim_end_char(std::string_view text, char suffix);

}  // namespace zirvanta::net
