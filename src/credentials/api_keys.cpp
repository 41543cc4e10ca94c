#include "credentials/api_keys.hpp"

#include <nlohmann/json.hpp>

#include "platform/json_string.hpp"

namespace zirvanta::credentials {

Result<std::string> answer_get_api_key(CredentialStore& store, const std::string& provider) {
  auto key = store.get(provider);
  std::string text;
  if (key) {
    text = std::move(*key);
  } else if (key.failure().kind == CredentialFailure::kAttributeTooLong) {
    return Error{key.error()};
  }
  // A missing key, an unreadable one and an unavailable store all look like a provider without a key.
  return platform::compact_json(nlohmann::json(text));
}

Result<std::string> answer_save_api_key(CredentialStore& store, const std::string& provider, const std::string& key) {
  CredentialResult<Done> done = key.empty() ? store.remove(provider) : store.set(provider, key);
  if (!done) {
    // Deleting a key that was never saved succeeds; a locked store must not report a deletion.
    if (!(key.empty() && done.failure().kind == CredentialFailure::kNoEntry)) return Error{done.error()};
  }
  return std::string("null");
}

}  // namespace zirvanta::credentials
