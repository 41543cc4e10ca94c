/*
 * Parses an answer body with exceptions switched off, turning a discarded parse into an ordinary
 * error.
 */
#include "media/json_walk.hpp"

namespace zirvanta::media {

Result<nlohmann::json> decode_answer_body(std::string_view body) {
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return Error{"error decoding response body: the answer is not valid JSON"};
  return parsed;
}

}  // namespace zirvanta::media
