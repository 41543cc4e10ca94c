#pragma once
// JSON strings written by hand on the hot paths (stream pieces, event envelopes), byte for byte
// as nlohmann's dump writes them (UTF-8 kept as it is, invalid bytes replaced by U+FFFD).
#include <string>
#include <string_view>

#include "platform/utf8.hpp"  // utf8_sequence_length, which the JSON strings are read with

namespace zirvanta::platform {

/// Where the run of bytes from `at` that a JSON string holds as they are (ASCII that is not a
/// control, a quote or a backslash) ends.
const char* json_plain_run_end(const char* at, const char* end);


/// Compact JSON text of `value` (nlohmann's json or ordered_json), invalid UTF-8 replaced by
/// U+FFFD rather than thrown on.
template <typename Json>
std::string compact_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

/// Appends `text` to `out` as a JSON string.
void append_json_string(std::string& out, std::string_view text);

}  // namespace zirvanta::platform
