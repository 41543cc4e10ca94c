/*
 * Measures bracket depth in one pass without recursion, then parses only text within the limit,
 * turning either refusal into an Error that starts with the caller's wording.
 */
#include "platform/page_json.hpp"

namespace zirvanta::platform {

namespace {

/// The deepest nesting of arrays and objects in `text`, stopping once it passes `limit`.
std::size_t nesting(std::string_view text, std::size_t limit) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    // Brackets inside strings do not count, and an escaped quote does not end a string: ["]",{}]
    // has depth 2.
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest && (deepest = depth) > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The zero check keeps a stray closer from wrapping the unsigned depth; the parser refuses
      // such text later.
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Result<nlohmann::json> parse_page_json(std::string_view text, const std::string& what) {
  if (nesting(text, kMaxPageJsonDepth) > kMaxPageJsonDepth)
    return Error{what + " are nested deeper than " + std::to_string(kMaxPageJsonDepth) + " levels."};
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return Error{what + " are not valid JSON."};
  return parsed;
}

}  // namespace zirvanta::platform
