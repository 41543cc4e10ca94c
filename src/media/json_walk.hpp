#pragma once
// Reading provider answers without exceptions: each step on a missing member, a non-object, an
// empty or absent array gives null, and every later step on null stays null.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/http.hpp"
#include "platform/json_string.hpp"
#include "platform/result.hpp"

namespace zirvanta::media {

inline const nlohmann::json& null_json() {
  static const nlohmann::json null;
  return null;
}

inline const nlohmann::json& member(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return null_json();
  auto found = value.find(key);
  return found == value.end() ? null_json() : *found;
}

inline const nlohmann::json& first(const nlohmann::json& value) {
  return value.is_array() && !value.empty() ? value.front() : null_json();
}

using net::is_success;

/// A successful answer's body as JSON, or the decoding error's text.
Result<nlohmann::json> decode_answer_body(std::string_view body);

using platform::compact_json;

}  // namespace zirvanta::media
