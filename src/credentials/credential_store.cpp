/*
 * Holds the rules that all credential backends share: names, length limits and error texts. A
 * public call on LimitedCredentialStore first checks the entry, and for set also the secret, and
 * only then reaches the backend's read, write or erase. read_stored_key sits on top and turns
 * store failures into messages for the user.
 */
#include "credentials/credential_store.hpp"

#include <optional>

namespace zirvanta::credentials {

namespace {

// Every backend refuses the same entries: the user name first, then the comment made from it.
std::optional<CredentialError> refuse_entry(const std::string& provider) {
  if (provider.size() > kUserLimit) return too_long_error("user", kUserLimit);
  // This limit is the tighter one: the fixed words take 19 bytes, so a provider id longer than 237
  // bytes is refused for its comment, although the user limit allows 513.
  if (entry_comment(provider).size() > kCommentLimit) return too_long_error("comment", kCommentLimit);
  return std::nullopt;
}

}  // namespace

std::string entry_target(const std::string& provider) { return provider + "." + kCredentialService; }

std::string entry_comment(const std::string& provider) {
  return std::string(kCredentialService) + " API key of " + provider;
}

// Counts without decoding, by looking at lead bytes only, so it expects valid UTF-8. For C3 A9 F0
// 9F 98 80 the first sequence adds 1 and the second adds 2, giving 3 units.
std::size_t utf16_units(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char byte : utf8) {
    if ((byte & 0xC0) != 0x80) ++units;  // a lead byte starts a code point
    if (byte >= 0xF0) ++units;           // beyond the BMP: a surrogate pair
  }
  return units;
}

CredentialError no_entry_error() {
  return {CredentialFailure::kNoEntry, "No matching entry found in secure storage"};
}

CredentialError too_long_error(const std::string& attribute, std::size_t limit) {
  return {CredentialFailure::kAttributeTooLong,
          "Attribute '" + attribute + "' is longer than platform limit of " + std::to_string(limit) + " chars"};
}

CredentialError no_access_error(const std::string& detail) {
  return {CredentialFailure::kNoAccess, "Couldn't access platform secure storage: " + detail};
}

CredentialError platform_error(const std::string& detail) {
  return {CredentialFailure::kPlatform, "Platform secure storage failure: " + detail};
}

CredentialError bad_encoding_error() { return {CredentialFailure::kBadEncoding, "Password cannot be UTF-8 encoded"}; }

CredentialResult<std::string> LimitedCredentialStore::get(const std::string& provider) {
  if (auto refused = refuse_entry(provider)) return *refused;
  return read(provider);
}

CredentialResult<Done> LimitedCredentialStore::set(const std::string& provider, const std::string& secret) {
  if (auto refused = refuse_entry(provider)) return *refused;
  // Two bytes per unit, so 1280 units just fit in the 2560-byte limit and 1281 are refused. The
  // provider is checked first, so its error wins when both are too long.
  if (utf16_units(secret) * 2 > kPasswordLimit) return too_long_error("password", kPasswordLimit);
  return write(provider, secret);
}

CredentialResult<Done> LimitedCredentialStore::remove(const std::string& provider) {
  if (auto refused = refuse_entry(provider)) return *refused;
  return erase(provider);
}

// Only an over-long attribute keeps its own text, since saving a key again would not cure it. A
// missing entry, a locked store and the other failures all become the request to set the key.
Result<std::string> read_stored_key(CredentialStore& store, const std::string& provider) {
  auto key = store.get(provider);
  if (key) return std::move(*key);
  const CredentialError& error = key.failure();
  if (error.kind == CredentialFailure::kAttributeTooLong) return Error{error.text};
  return Error{"Please set the " + provider + " API key in settings."};
}

}  // namespace zirvanta::credentials
