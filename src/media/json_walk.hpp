#pragma once
// Reading provider answers: their JSON readers, their success test and their decoding.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/http.hpp"
#include "net/json_access.hpp"
#include "platform/json_string.hpp"
#include "platform/result.hpp"

namespace zirvanta::media {

using net::is_success;
using net::member;
using net::path;

/// A successful answer's body as JSON, or the decoding error's text.
Result<nlohmann::json> decode_answer_body(std::string_view body);

using platform::compact_json;

}  // namespace zirvanta::media
