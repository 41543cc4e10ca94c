#pragma once
// Keys in the Windows Credential Manager: one generic credential per provider, target
// "<id>.zirvant", user name the id, the key as UTF-16LE without a terminating zero, enterprise
// persistence. Built for Windows only.
#include <memory>
#include <string>

#include "credentials/credential_store.hpp"

namespace zirvanta::credentials {

std::shared_ptr<CredentialStore> make_credential_manager_store();

/// The store error of a Credential Manager error code.
CredentialError credential_manager_error(unsigned long code);

}  // namespace zirvanta::credentials
