/*
 * Keeps credentials in a map behind one mutex, which each method holds for its whole run, so calls
 * from several threads do not interleave. A failure set by fail_with is checked before the map and
 * leaves the entries untouched, so they are readable again once it is cleared.
 */
#include "credentials/memory_store.hpp"

namespace zirvanta::credentials {

void MemoryCredentialStore::fail_with(std::optional<CredentialError> error) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error);
}

CredentialResult<std::string> MemoryCredentialStore::read(const std::string& provider) {
  std::lock_guard lock(mutex_);
  if (failure_) return *failure_;
  auto found = entries_.find(provider);
  if (found == entries_.end()) return no_entry_error();
  return found->second;
}

CredentialResult<Done> MemoryCredentialStore::write(const std::string& provider, const std::string& secret) {
  std::lock_guard lock(mutex_);
  if (failure_) return *failure_;
  // Overwrites an existing secret, so saving twice is no failure.
  entries_[provider] = secret;
  return Done{};
}

CredentialResult<Done> MemoryCredentialStore::erase(const std::string& provider) {
  std::lock_guard lock(mutex_);
  if (failure_) return *failure_;
  // Erasing an absent entry reports kNoEntry, which answer_save_api_key relies on to let such a
  // delete succeed.
  if (entries_.erase(provider) == 0) return no_entry_error();
  return Done{};
}

}  // namespace zirvanta::credentials
