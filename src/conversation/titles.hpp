#pragma once
// Short conversation titles: one non-streamed request to a provider's chat model.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "command/services.hpp"
#include "net/http.hpp"
#include "platform/result.hpp"

namespace zirvanta::conversation {

inline constexpr std::string_view kTitleSystemPrompt =
    "You are a title generator. Summarize the user's input into a 3-5 word title. Do NOT use quotes. "
    "Do NOT be chatty. Just return the title.";

/// The longest title answer read: a title is a few words.
inline constexpr std::size_t kTitleAnswerBytes = std::size_t{1} << 20;

enum class TitleRoute { kOpenAiCompatible, kAnthropic, kGemini, kLocal };

struct TitlePlan {
  TitleRoute route;
  std::string credential;  // the stored key's provider id; empty on the local route
};

/// The route of a provider id, compared byte for byte; every unknown id goes to the local server.
TitlePlan title_plan(const std::string& provider);

/// The request body of a route.
nlohmann::json title_body(TitleRoute route, const std::string& model, const std::string& prompt);

/// The title in a successful answer: the route's member path, else its fallback; quotes removed
/// on the local route; trimmed.
std::string title_from_answer(TitleRoute route, const nlohmann::json& answer);

/// A 2xx body as JSON, or "error decoding response body: …".
Result<nlohmann::json> decode_answer(std::string_view body);

/// The title of `prompt` by provider id (absent model: "gemini-2.0-flash"; absent provider: "gemini").
Result<std::string> title_by_provider(const Services& services, const std::string& prompt,
                                      const std::optional<std::string>& model,
                                      const std::optional<std::string>& provider);

/// The title for a chat target: OpenRouter and every target with a base URL ask the
/// OpenAI-compatible server of `resolve_base_url` with the target's own key; the others go by
/// provider id as `title_by_provider` does.
Result<std::string> title_for_target(const Services& services, const std::string& prompt, const std::string& model,
                                     const std::string& provider_id, const std::optional<std::string>& base_url);

/// The title from an OpenAI-compatible server at `base_url` (no trailing "/").
Result<std::string> title_from_base_url(const Services& services, const std::string& base_url, const std::string& key,
                                        const std::string& model, const std::string& prompt);

}  // namespace zirvanta::conversation
