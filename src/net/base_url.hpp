#pragma once
// The base URL of an OpenAI-compatible provider: where it serves "/models" and
// "/chat/completions". Callers append those with exactly one "/".
#include <optional>
#include <string>
#include <string_view>

#include "net/endpoints.hpp"
#include "platform/result.hpp"

namespace zirvanta::net {

/// The fixed base URL of a built-in OpenAI-compatible provider ("openai", "groq", "deepseek",
/// "perplexity", "openrouter", compared byte for byte), or nothing.
std::optional<std::string> builtin_base_url(const ProviderEndpoints& endpoints, std::string_view provider_id);

/// A typed base URL checked and written in one form: the URL's standard serialisation without a
/// trailing "/". The error is the text of the first rule it breaks.
Result<std::string> normalize_base_url(std::string_view text);

/// The base URL of a chat target: the built-in one for a built-in id (its `base_url` ignored),
/// else the target's own; normalised either way.
Result<std::string> resolve_base_url(const ProviderEndpoints& endpoints, std::string_view provider_id,
                                     const std::optional<std::string>& base_url);

}  // namespace zirvanta::net
