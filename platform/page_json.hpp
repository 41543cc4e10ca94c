#pragma once
// Every JSON text the page sends is read here: nesting is bounded before nlohmann sees it, so no
// later step (dump, copy, compare) recurses without end on a hostile value.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"

namespace zirvanta::platform {

inline constexpr std::size_t kMaxPageJsonDepth = 128;

/// `text` parsed; `what` names it in the error ("The call's arguments").
Result<nlohmann::json> parse_page_json(std::string_view text, const std::string& what);

}  // namespace zirvanta::platform
