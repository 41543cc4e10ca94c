/*
 * Holds one constant record for each built-in provider and builds from it the API root, the key
 * header and the opening of error texts. find_provider turns an id into a record; the other
 * functions take that record or its route. Gemini departs from the rest: add_key_headers leaves
 * its key out, and gemini_model_url puts it in the address.
 */
#include "net/providers.hpp"

namespace zirvanta::net {

namespace {

using Route = ProviderRoute;

constexpr Provider kProviders[] = {
    {"openai", "", Route::kOpenAiCompatible, &ProviderEndpoints::openai, "/v1", true, ""},
    {"groq", "", Route::kOpenAiCompatible, &ProviderEndpoints::groq, "/openai/v1", true, ""},
    {"deepseek", "", Route::kOpenAiCompatible, &ProviderEndpoints::deepseek, "", true, ""},
    {"perplexity", "", Route::kOpenAiCompatible, &ProviderEndpoints::perplexity, "", true, ""},
    {"openrouter", "", Route::kOpenAiCompatible, &ProviderEndpoints::openrouter, "/api/v1", false, ""},
    {"claude", "anthropic", Route::kAnthropic, &ProviderEndpoints::anthropic, "/v1", true, "Claude"},
    {"gemini", "google", Route::kGemini, &ProviderEndpoints::gemini, "/v1beta", true, "Gemini"},
};

}  // namespace

const Provider* find_provider(std::string_view id) {
  for (const Provider& provider : kProviders) {
    // Without the empty-alias test, an empty id would match the first row that has no alias. The
    // pointer leads into a constant table, so it stays valid and must not be freed.
    if (id == provider.id || (!provider.alias.empty() && id == provider.alias)) return &provider;
  }
  return nullptr;
}

std::string api_root(const ProviderEndpoints& endpoints, const Provider& provider) {
  return endpoints.*provider.origin + std::string(provider.base_path);
}

std::string error_opening(const Provider* provider, std::string_view id) {
  // `provider` may be null, for an id that find_provider does not know; the text then opens with
  // that id.
  if (provider && !provider->error_opening.empty()) return std::string(provider->error_opening);
  return std::string(id);
}

HttpHeader key_header(ProviderRoute route, const std::string& key) {
  switch (route) {
    case Route::kOpenAiCompatible: return {"Authorization", "Bearer " + key, true};
    case Route::kAnthropic: return {"x-api-key", key, true};
    case Route::kGemini: break;
  }
  return {"x-goog-api-key", key, true};
}

void add_key_headers(HttpRequest& request, ProviderRoute route, const std::string& key) {
  if (route == Route::kGemini) return;  // in the query (gemini_model_url)
  request.headers.push_back(key_header(route, key));
  if (route == Route::kAnthropic) request.headers.push_back({"anthropic-version", "2023-06-01"});
}

std::string gemini_model_url(const ProviderEndpoints& endpoints, std::string_view model, std::string_view method,
                             const std::string& key) {
  // The result is dereferenced unchecked, so the table must keep a row that answers to "gemini".
  return api_root(endpoints, *find_provider("gemini")) + "/models/" + std::string(model) + ":" + std::string(method) +
         "?key=" + key;
}

}  // namespace zirvanta::net
