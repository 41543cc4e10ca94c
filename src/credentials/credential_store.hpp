#pragma once
// Provider API keys in the system credential store: service "zirvant", user = the provider id
// byte for byte, secret = the key byte for byte. The shared layer applies the Windows length
// limits so every backend behaves alike.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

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
using CredentialResult = Result<T, CredentialError>;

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

// --- the shared layer every backend is built on ------------------------------------------------

// Windows Credential Manager limits: user name and comment in bytes, the secret blob in bytes of
// UTF-16 (two per code unit).
inline constexpr std::size_t kUserLimit = 513;
inline constexpr std::size_t kCommentLimit = 256;
inline constexpr std::size_t kPasswordLimit = 2560;

/// The entry's name in the store: "<provider>.zirvant".
std::string entry_target(const std::string& provider);
/// The free-text comment stored beside the secret; it names the service and the provider.
std::string entry_comment(const std::string& provider);
/// UTF-16 code units of a UTF-8 text (four-byte sequences take two).
std::size_t utf16_units(std::string_view utf8);

CredentialError no_entry_error();
CredentialError too_long_error(const std::string& attribute, std::size_t limit);
CredentialError no_access_error(const std::string& detail);
CredentialError platform_error(const std::string& detail);
CredentialError bad_encoding_error();

/// Base of every backend: each call meets the platform limits first, so an entry or a secret
/// that one platform refuses is refused everywhere, before the backend is reached.
class LimitedCredentialStore : public CredentialStore {
 public:
  CredentialResult<std::string> get(const std::string& provider) final;
  CredentialResult<Done> set(const std::string& provider, const std::string& secret) final;
  CredentialResult<Done> remove(const std::string& provider) final;

 protected:
  virtual CredentialResult<std::string> read(const std::string& provider) = 0;
  virtual CredentialResult<Done> write(const std::string& provider, const std::string& secret) = 0;
  virtual CredentialResult<Done> erase(const std::string& provider) = 0;
};

}  // namespace zirvanta::credentials
