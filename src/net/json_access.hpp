#pragma once
// Reading provider JSON without exceptions: a missing member, a value of another kind or an
// index past the end gives null, and every later step on null stays null.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zirvanta::net {

inline const nlohmann::json& null_json() {
  static const nlohmann::json null;
  return null;
}

/// The member `key` of an object, or null (not an object, no such member).
inline const nlohmann::json& member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return null_json();
  auto found = value.find(key);
  return found == value.end() ? null_json() : *found;
}

/// One step of a path: a member name or an array index.
struct JsonStep {
  JsonStep(const char* name) : key(name) {}
  JsonStep(int position) : index(static_cast<std::size_t>(position)), is_index(true) {}
  std::string_view key;
  std::size_t index = 0;
  bool is_index = false;
};

/// Follows object members and array indices from `value`; null where a step finds nothing.
inline const nlohmann::json& path(const nlohmann::json& value, std::initializer_list<JsonStep> steps) {
  const nlohmann::json* at = &value;
  for (const JsonStep& step : steps) {
    if (step.is_index) {
      at = at->is_array() && step.index < at->size() ? &(*at)[step.index] : &null_json();
    } else {
      at = &member(*at, step.key);
    }
  }
  return *at;
}

/// The text at `steps`, or null when there is none or it is not a JSON string.
inline const std::string* text_at(const nlohmann::json& value, std::initializer_list<JsonStep> steps) {
  const nlohmann::json& found = path(value, steps);
  return found.is_string() ? found.get_ptr<const std::string*>() : nullptr;
}

}  // namespace zirvanta::net
