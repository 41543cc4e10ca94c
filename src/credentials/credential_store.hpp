#pragma once
// Provider API keys in the system credential store: service "zirvant", user = the provider id
// byte for byte, secret = the key byte for byte. The shared layer applies the Windows length
// limits so every backend behaves alike.
#include <memory>
#include <string>
#include <variant>

#include "platform/result.hpp"

namespace zirvanta::credentials {

inline constexpr const char* kCredentialService = "zirvant";

enum class CredentialFailure {
  kNoEntry,          // "No matching entry found in secure storage"
  kAttributeTooLong, // "Attribute 'user' is longer than platform limit of 513 chars"
  kNoAccess,         // "Couldn't access platform secure storage: …"
  kPlatform,         // "Platform secure storage failure: …"
  kBadEncoding,      // "Password cannot be UTF-8 encoded"
};

struct CredentialError {
  CredentialFailure kind;
  std::string text;
};

template <typename T>
using CredentialResult = std::variant<T, CredentialError>;

struct Done {};

/// One interface over every backend (Secret Service, Windows Credential Manager, in memory).
/// Calls block: they run on a command's task thread, never on the main thread.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual CredentialResult<std::string> get(const std::string& provider) = 0;
  virtual CredentialResult<Done> set(const std::string& provider, const std::string& secret) = 0;
  virtual CredentialResult<Done> remove(const std::string& provider) = 0;
};

/// A provider's key, or "Please set the <provider> API key in settings." (the entry's own error
/// text when the entry itself is refused).
Result<std::string> read_stored_key(CredentialStore& store, const std::string& provider);

}  // namespace zirvanta::credentials
