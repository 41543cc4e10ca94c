#pragma once
// Small text helpers of the conversation commands, on UTF-8 bytes.
#include <string>
#include <string_view>

namespace zirvanta::conversation {

/// `text` without Unicode white space (White_Space property) at either end. Bytes that are not
/// UTF-8 are never white space.
std::string_view trim_unicode_space(std::string_view text);

/// `text` with every double-quote character removed.
std::string without_double_quotes(std::string_view text);

}  // namespace zirvanta::conversation
