#pragma once
// The models of an OpenAI-compatible provider (OpenRouter or one the user added), from its
// "/models" endpoint.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "credentials/credential_store.hpp"
#include "net/endpoints.hpp"
#include "net/http.hpp"
#include "platform/result.hpp"

namespace zirvanta::credentials {

/// The longest model list read; a longer one is refused, never shown in part.
inline constexpr std::size_t kModelListAnswerBytes = std::size_t{8} << 20;

struct RemoteModel {
  std::string id;  // never empty, no leading "models/"
  std::string name;
  std::optional<std::uint64_t> context_length;
};

/// One listed item as a model, or nothing when the item has no usable id.
std::optional<RemoteModel> map_remote_model(const nlohmann::json& item);

/// {"id", "name", "contextLength"} in that order; "contextLength" null when absent.
nlohmann::ordered_json serialize_remote_model(const RemoteModel& model);

/// The page's answer: the models as one compact JSON array.
std::string remote_models_json(const std::vector<RemoteModel>& models);

/// The models of a provider's answer: the items of "data", else of "models", else of a bare
/// array, in the provider's order.
Result<std::vector<RemoteModel>> models_from_body(std::string_view body);

/// GET `base_url` + "/models" with `key` as a bearer token. `base_url` is normalised (no
/// trailing "/").
Result<std::vector<RemoteModel>> fetch_openai_compatible_models(net::HttpTransport& transport,
                                                                std::string_view base_url, const std::string& key);

/// The check of a base URL and a key the user has just typed: the key trimmed and long enough,
/// the URL normalised, then the listing.
Result<std::vector<RemoteModel>> verify_openai_compatible(net::HttpTransport& transport, std::string_view base_url,
                                                          std::string_view key);

/// The listing of a configured provider with its stored key.
Result<std::vector<RemoteModel>> list_configured_models(net::HttpTransport& transport, CredentialStore& store,
                                                        const net::ProviderEndpoints& endpoints,
                                                        const std::string& provider_id,
                                                        const std::optional<std::string>& base_url);

}  // namespace zirvanta::credentials
