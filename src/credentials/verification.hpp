#pragma once
// The key check of the built-in providers that have a fixed models endpoint: one GET with the
// key, judged by the final status alone.
#include <optional>
#include <string>
#include <string_view>

#include "net/endpoints.hpp"
#include "net/http.hpp"

namespace zirvanta::credentials {

/// The check request of `provider` ("groq", "openai", "claude", "gemini", "deepseek",
/// "perplexity", byte for byte) with `key` as given; nothing for any other id.
std::optional<net::HttpRequest> key_check_request(const net::ProviderEndpoints& endpoints, std::string_view provider,
                                                  const std::string& key);

/// True when the provider answers the check with a 2xx status. An unknown id, a request that
/// cannot be sent and every other answer give false; the body is never read.
bool check_provider_key(net::HttpTransport& transport, const net::ProviderEndpoints& endpoints,
                        std::string_view provider, const std::string& key);

}  // namespace zirvanta::credentials
