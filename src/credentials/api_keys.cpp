#include "credentials/api_keys.hpp"

#include <nlohmann/json.hpp>

#include "platform/json_string.hpp"

namespace zirvanta::credentials {

Result<std::string> answer_get_api_key(CredentialStore& store, const std::string& provider) {
  auto key = store.get(provider);
  std::string text;
  if (auto* value = std::get_if<std::string>(&key)) {
    text = std::move(*value);
  } else if (const auto& error = std::get<CredentialError>(key); error.kind == CredentialFailure::kAttributeTooLong) {
    return Error{error.text};
  }
  // A missing key, an unreadable one and an unavailable store all look like a provider without a key.
  return platform::compact_json(nlohmann::json(text));
}

Result<std::string> answer_save_api_key(CredentialStore& store, const std::string& provider, const std::string& key) {
  CredentialResult<Done> done = key.empty() ? store.remove(provider) : store.set(provider, key);
  if (const auto* error = std::get_if<CredentialError>(&done)) {
    // Deleting a key that was never saved succeeds; a locked store must not report a deletion.
    if (!(key.empty() && error->kind == CredentialFailure::kNoEntry)) return Error{error->text};
  }
  return std::string("null");
}

}  // namespace zirvanta::credentials
