#pragma once
// The built-in providers, one record each: the ids the page sends for it, the key entry it
// reads, where its API lives, how a request carries its key, how its key is checked and how its
// error texts open. Every command asks this table rather than naming providers itself.
#include <string>
#include <string_view>

#include "net/endpoints.hpp"
#include "net/http.hpp"

namespace zirvanta::net {

/// How a provider is spoken to.
enum class ProviderRoute { kOpenAiCompatible, kAnthropic, kGemini };

struct Provider {
  std::string_view id;     // the id the page sends, and the key entry read for it
  std::string_view alias;  // another id the page may send for the same provider ("" when none)
  ProviderRoute route;
  std::string ProviderEndpoints::*origin;
  std::string_view base_path;      // the API's root under the origin ("/v1"); requests append to it
  bool checks_key;                 // the key check lists the models under the root with the key
  std::string_view error_opening;  // what its error texts open with ("" for the id itself)
};

/// The built-in provider `id` names, by its id or its alias (byte for byte), or null.
const Provider* find_provider(std::string_view id);

/// The provider's API root: its origin and base path.
std::string api_root(const ProviderEndpoints& endpoints, const Provider& provider);

/// "Claude", "Gemini", or the id an OpenAI-compatible provider was asked by.
std::string error_opening(const Provider* provider, std::string_view id);

/// The header that carries `key` to a provider of `route`: "Authorization: Bearer …", "x-api-key",
/// "x-goog-api-key" (Gemini's key rides in the query instead where an address is built for it).
HttpHeader key_header(ProviderRoute route, const std::string& key);

/// Adds the headers that carry `key` (Anthropic: also its API version). Gemini's key rides in
/// the query instead (gemini_model_url).
void add_key_headers(HttpRequest& request, ProviderRoute route, const std::string& key);

/// Gemini's `model`:`method` address with `key` in the query.
std::string gemini_model_url(const ProviderEndpoints& endpoints, std::string_view model, std::string_view method,
                             const std::string& key);

}  // namespace zirvanta::net
