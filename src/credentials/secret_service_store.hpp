#pragma once
// Keys in the desktop keyring through the Secret Service (libsecret): one item per provider in
// the default collection, attributes `service` = "zirvant" and `username` = the provider id,
// labelled "<id>.zirvant". Each call is one blocking D-Bus exchange (and, for a locked keyring,
// the desktop's unlock prompt), so it belongs on a command's task thread.
#include <memory>

#include "credentials/credential_store.hpp"

namespace zirvanta::credentials {

std::shared_ptr<CredentialStore> make_secret_service_store();

}  // namespace zirvanta::credentials
