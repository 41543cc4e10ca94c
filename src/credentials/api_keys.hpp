#pragma once
// The work of the two key commands, apart from reading their arguments.
#include <string>

#include "credentials/credential_store.hpp"
#include "platform/result.hpp"

namespace zirvanta::credentials {

/// The stored key as a JSON string; "" when no key can be read. Only a refused entry rejects.
Result<std::string> answer_get_api_key(CredentialStore& store, const std::string& provider);

/// Stores `key`, or deletes the entry when `key` is empty (an entry that is not there is no
/// failure; any other failure of the delete is). Answers JSON null.
Result<std::string> answer_save_api_key(CredentialStore& store, const std::string& provider, const std::string& key);

}  // namespace zirvanta::credentials
