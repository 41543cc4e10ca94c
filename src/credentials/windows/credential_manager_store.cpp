/*
 * Keeps provider keys as generic credentials in the Windows Credential Manager. Names and keys are
 * converted from UTF-8 to UTF-16 for the wide API, and a key that is read goes back through
 * `from_utf16le`. Reading, writing and erasing all derive the target name from `entry_target`,
 * which is what makes them meet at the same credential. A failed store call is reported by its
 * Windows error code, which `credential_manager_error` sorts into a missing entry, no access or a
 * platform failure.
 */
#include "credentials/windows/credential_manager_store.hpp"

#include <windows.h>
#include <wincred.h>

#include <optional>

namespace zirvanta::credentials {

namespace {

struct CredentialFree {
  void operator()(PCREDENTIALW credential) const { CredFree(credential); }
};

// Text the Credential Manager cannot take gives the conversion's own error code.
std::optional<std::wstring> to_wide(const std::string& utf8) {
  // MultiByteToWideChar rejects a length of zero, so empty text is answered here instead of
  // looking like a failed conversion.
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  // This call only measures. The explicit size keeps a terminating zero out of the count: "abc"
  // needs 3 units.
  int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), units);
  return wide;
}

CredentialResult<std::string> from_utf16le(const BYTE* blob, DWORD size) {
  if (size == 0) return std::string();
  // `size` counts bytes and each unit takes two, so an odd blob cannot be UTF-16.
  if (size % 2 != 0) return bad_encoding_error();
  std::wstring wide(size / 2, L'\0');
  for (DWORD i = 0; i < size / 2; ++i) {
    // The low byte comes first: AC 20 becomes 0x20AC, the euro sign, which takes three bytes in
    // UTF-8.
    wide[i] = static_cast<wchar_t>(blob[2 * i] | (blob[2 * i + 1] << 8));
  }
  const int units = static_cast<int>(wide.size());
  // With WC_ERR_INVALID_CHARS a lone surrogate fails the conversion; without it the key would come
  // back altered by a replacement character.
  int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return bad_encoding_error();
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), units, utf8.data(), bytes, nullptr, nullptr);
  SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
  return utf8;
}

// Call it directly after the failing function, since a later Windows call may replace the thread's
// error code.
CredentialError last_error() { return credential_manager_error(GetLastError()); }

class CredentialManagerStore : public LimitedCredentialStore {
 protected:
  CredentialResult<std::string> read(const std::string& provider) override {
    auto target = to_wide(entry_target(provider));
    if (!target) return last_error();
    PCREDENTIALW found = nullptr;
    if (!CredReadW(target->c_str(), CRED_TYPE_GENERIC, 0, &found)) return last_error();
    std::unique_ptr<CREDENTIALW, CredentialFree> credential(found);
    auto secret = from_utf16le(credential->CredentialBlob, credential->CredentialBlobSize);
    // The blob lies in the block that CredFree releases, so it is converted first and wiped while
    // `credential` still owns it.
    if (credential->CredentialBlob) SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    return secret;
  }

  // The credential structure only points into the local strings, so they must stay alive and
  // unchanged until CredWriteW returns. An existing credential with the same target and type is
  // replaced.
  CredentialResult<Done> write(const std::string& provider, const std::string& secret) override {
    auto target = to_wide(entry_target(provider));
    auto user = to_wide(provider);
    auto comment = to_wide(entry_comment(provider));
    if (!target || !user || !comment) return last_error();
    auto wide_secret = to_wide(secret);
    if (!wide_secret) return last_error();
    // The blob is the code units in little-endian order, as Windows keeps wchar_t.
    std::wstring alias;
    CREDENTIALW credential{};
    credential.Flags = 0;
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target->data();
    credential.Comment = comment->data();
    // Counted in bytes without a terminator: a key of 20 ASCII characters gives 40.
    credential.CredentialBlobSize = static_cast<DWORD>(wide_secret->size() * sizeof(wchar_t));
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(wide_secret->data());
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    credential.AttributeCount = 0;
    credential.Attributes = nullptr;
    credential.TargetAlias = alias.data();
    credential.UserName = user->data();
    const BOOL written = CredWriteW(&credential, 0);
    // Taken before the wipe, so that nothing can change the code in between.
    const DWORD code = written ? 0 : GetLastError();
    SecureZeroMemory(wide_secret->data(), wide_secret->size() * sizeof(wchar_t));
    if (!written) return credential_manager_error(code);
    return Done{};
  }

  CredentialResult<Done> erase(const std::string& provider) override {
    auto target = to_wide(entry_target(provider));
    if (!target) return last_error();
    // Deleting an absent credential fails with ERROR_NOT_FOUND, so the caller gets the "no entry"
    // error and not success.
    if (!CredDeleteW(target->c_str(), CRED_TYPE_GENERIC, 0)) return last_error();
    return Done{};
  }
};

}  // namespace

CredentialError credential_manager_error(unsigned long code) {
  switch (code) {
    case ERROR_NOT_FOUND:
      return no_entry_error();
    case ERROR_NO_SUCH_LOGON_SESSION:
      return no_access_error("Windows ERROR_NO_SUCH_LOGON_SESSION");
    case ERROR_BAD_USERNAME:
      return platform_error("Windows ERROR_BAD_USERNAME");
    case ERROR_INVALID_FLAGS:
      return platform_error("Windows ERROR_INVALID_FLAGS");
    case ERROR_INVALID_PARAMETER:
      return platform_error("Windows ERROR_INVALID_PARAMETER");
    default:
      // A code without a case keeps its number in the text: 5 gives "Windows error code 5".
      return platform_error("Windows error code " + std::to_string(code));
  }
}

std::shared_ptr<CredentialStore> make_credential_manager_store() { return std::make_shared<CredentialManagerStore>(); }

}  // namespace zirvanta::credentials
