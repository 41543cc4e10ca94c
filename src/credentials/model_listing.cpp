/*
 * Fetches a provider's model list and reduces it to id, name and context length. Both entry
 * points, one with a key typed by the user and one with the stored key, settle the address and the
 * key first and then meet in fetch_openai_compatible_models. That function collects the body under
 * a size limit, sorts out the failures and hands a complete body to models_from_body.
 * remote_models_json writes the result as JSON for the commands.
 */
#include "credentials/model_listing.hpp"

#include "net/base_url.hpp"
#include "net/json_access.hpp"
#include "net/text.hpp"
#include "platform/json_string.hpp"

namespace zirvanta::credentials {

using net::member;
using net::text_at;

namespace {

// The returned pointer refers into body and is valid only as long as body is.
const nlohmann::json* array_member(const nlohmann::json& body, const char* name) {
  const nlohmann::json& found = member(body, name);
  return found.is_array() ? &found : nullptr;
}

}  // namespace

// Accepts an item with an id, a name or both, and gives nullopt when neither is a usable text. An
// item with only the name "models/x" yields id "x" and name "models/x", because the prefix is
// removed from the id alone.
std::optional<RemoteModel> map_remote_model(const nlohmann::json& item) {
  const std::string* name = text_at(item, {"name"});
  const std::string* source = text_at(item, {"id"});
  if (!source) source = name;
  if (!source) return std::nullopt;
  std::string_view id = *source;
  while (id.substr(0, 7) == "models/") id.remove_prefix(7);
  // An id made of nothing but the prefix leaves no model to ask for.
  if (id.empty()) return std::nullopt;

  RemoteModel model{std::string(id), name ? *name : std::string(id), std::nullopt};
  // Only an integer written without fraction or exponent counts; the parser keeps those unsigned.
  const nlohmann::json& length = member(item, "context_length");
  // 8192 is kept, while 8192.0, -1 and a quoted "8192" leave the length unset; the model itself is
  // still listed.
  if (length.is_number_unsigned()) model.context_length = length.get<std::uint64_t>();
  return model;
}

nlohmann::ordered_json serialize_remote_model(const RemoteModel& model) {
  nlohmann::ordered_json out;
  out["id"] = model.id;
  out["name"] = model.name;
  // An unknown length is written as null, so the member is present for each model.
  out["contextLength"] = model.context_length ? nlohmann::ordered_json(*model.context_length) : nullptr;
  return out;
}

std::string remote_models_json(const std::vector<RemoteModel>& models) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& model : models) out.push_back(serialize_remote_model(model));
  return platform::compact_json(out);
}

// Looks for the list under "data", then under "models", then takes the body itself if it is an
// array. Items that cannot be mapped are skipped, so an empty list is a valid result and not an
// error.
Result<std::vector<RemoteModel>> models_from_body(std::string_view body) {
  auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded()) return Error{"The provider returned an invalid models response."};
  const nlohmann::json* items = array_member(json, "data");
  if (!items) items = array_member(json, "models");
  if (!items && json.is_array()) items = &json;
  if (!items) return Error{"This provider does not expose an OpenAI-compatible /models response."};
  std::vector<RemoteModel> models;
  for (const auto& item : *items) {
    if (auto model = map_remote_model(item)) models.push_back(std::move(*model));
  }
  return models;
}

Result<std::vector<RemoteModel>> fetch_openai_compatible_models(net::HttpTransport& transport,
                                                                std::string_view base_url, const std::string& key) {
  net::HttpRequest request;
  request.url = std::string(base_url) + "/models";
  request.headers.push_back({"Authorization", "Bearer " + key, true});

  // Set once the response head arrives; still empty after send, it shows that no answer came at
  // all.
  std::optional<long> status;
  net::BoundedBody body(kModelListAnswerBytes);
  net::ResponseHandler handler{
      [&](const net::ResponseHead& head) {
        status = head.status;
        // The limit depends on the status, so the body is replaced here, before its first chunk is
        // appended.
        if (!net::is_success(head.status)) body = net::BoundedBody(net::kErrorBodyBytes);
        return true;
      },
      [&](std::string_view chunk) { return body.append(chunk); },
  };
  // An error answer stopped at its limit is shown cut, as error texts are.
  bool complete = transport.send(request, handler).ok() || body.overlong();
  if (!status) return Error{"Could not reach the provider."};
  if (!net::is_success(*status)) {
    // A body cut short reads as none at all.
    return Error{"Provider rejected the API key (" + net::status_text(*status) +
                 "): " + (complete ? net::lossy_utf8(net::hide_keys(std::move(body.bytes()), request)) : std::string())};
  }
  // Must come before the parse: an overlong body also counts as complete above, and its cut-off
  // JSON would otherwise be reported as an invalid response.
  if (body.overlong()) return Error{net::overlong_answer_text(kModelListAnswerBytes)};
  if (!complete) return Error{"The provider returned an invalid models response."};
  return models_from_body(body.bytes());
}

Result<std::vector<RemoteModel>> verify_openai_compatible(net::HttpTransport& transport, std::string_view base_url,
                                                          std::string_view key) {
  std::string trimmed(net::trim_unicode_whitespace(key));
  // Counted in bytes after trimming, so four are refused and five go through. This check needs no
  // network and comes before the address is looked at; the trimmed key is also the one sent.
  if (trimmed.size() <= 4) return Error{"Enter a valid API key."};
  ZIRVANTA_TRY(normalized, net::normalize_base_url(base_url));
  return fetch_openai_compatible_models(transport, *normalized, trimmed);
}

Result<std::vector<RemoteModel>> list_configured_models(net::HttpTransport& transport, CredentialStore& store,
                                                        const net::ProviderEndpoints& endpoints,
                                                        const std::string& provider_id,
                                                        const std::optional<std::string>& base_url) {
  // The address comes first, so the store is not asked for a key when the base URL is refused.
  ZIRVANTA_TRY(resolved, net::resolve_base_url(endpoints, provider_id, base_url));
  ZIRVANTA_TRY(key, read_stored_key(store, provider_id));
  return fetch_openai_compatible_models(transport, *resolved, *key);
}

}  // namespace zirvanta::credentials
