#pragma once
// The credential store of tests: entries in a map, with the same limits and texts as the
// platform stores, and a switch that makes every call fail as a locked or absent keyring does.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "credentials/credential_store.hpp"

namespace zirvanta::credentials {

class MemoryCredentialStore : public LimitedCredentialStore {
 public:
  /// From now on every call that reaches the store fails with `error`; nullopt ends that.
  void fail_with(std::optional<CredentialError> error);

 protected:
  CredentialResult<std::string> read(const std::string& provider) override;
  CredentialResult<Done> write(const std::string& provider, const std::string& secret) override;
  CredentialResult<Done> erase(const std::string& provider) override;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> entries_;
  std::optional<CredentialError> failure_;
};

}  // namespace zirvanta::credentials
