// The Windows Credential Manager store, cross-compiled and run under wine: the shared table of
// cases, the credential's layout as other programs see it, and the mapping of error codes.
#include <windows.h>
#include <wincred.h>

#include <cstdio>
#include <string>
#include <vector>

#include "credential_stores/store_cases.hpp"
#include "credentials/windows/credential_manager_store.hpp"

using namespace zirvanta::credentials;

namespace {

// A failed check is counted and the run goes on, so one run reports as many mismatches as it can;
// main turns the count into the exit code.
int failures = 0;

void check(bool ok, const std::string& what) {
  if (!ok) {
    ++failures;
    std::printf("FAIL: %s\n", what.c_str());
  }
}

// A null error means the operation succeeded, which counts as a failure here. Both the comparison
// and the message test the pointer before using it.
void expect_error(const CredentialError* error, const CredentialError& expected, const std::string& what) {
  check(error && error->kind == expected.kind && error->text == expected.text,
        what + ": expected \"" + expected.text + "\", got \"" + (error ? error->text : std::string("success")) + "\"");
}

// Each mismatch the shared runner returns becomes a failure of its own; an empty list means the
// case passed. One store object serves all the cases.
void shared_table() {
  auto store = make_credential_manager_store();
  for (const store_cases::Case& c : store_cases::all()) {
    for (const std::string& mismatch : store_cases::run(*store, c)) check(false, c.name + ": " + mismatch);
  }
}

// Writes through the store but reads back with the Windows API, so an error made the same way in
// the store's writing and reading cannot cancel itself out.
void layout() {
  auto store = make_credential_manager_store();
  // "  k€🔑": five ASCII units, the euro sign, and a surrogate pair.
  const std::string key = "  k\xe2\x82\xac\xf0\x9f\x94\x91";
  // Twelve bytes for six UTF-16 units, low byte first: U+20AC is AC 20, and U+1F511 is the pair
  // D83D DD11, stored as 3D D8 11 DD.
  const unsigned char blob[] = {' ', 0, ' ', 0, 'k', 0, 0xAC, 0x20, 0x3D, 0xD8, 0x11, 0xDD};
  check(store->set("custom:9f", key).ok(), "layout: set");
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(L"custom:9f.zirvant", CRED_TYPE_GENERIC, 0, &credential)) {
    check(false, "layout: no generic credential named custom:9f.zirvant");
    // The remaining checks dereference the credential, which was not filled in when the read
    // failed.
    return;
  }
  check(credential->Type == CRED_TYPE_GENERIC, "layout: generic type");
  check(credential->Flags == 0, "layout: flags 0");
  check(credential->Persist == CRED_PERSIST_ENTERPRISE, "layout: enterprise persistence");
  check(credential->UserName && std::wstring(credential->UserName) == L"custom:9f", "layout: user name is the id");
  check(credential->AttributeCount == 0, "layout: no attributes");
  check(!credential->TargetAlias || std::wstring(credential->TargetAlias).empty(), "layout: empty alias");
  check(credential->Comment && std::wstring(credential->Comment).find(L"custom:9f") != std::wstring::npos,
        "layout: the comment names the id");
  // The size is compared first, so std::equal cannot run past the end of a shorter stored blob.
  check(credential->CredentialBlobSize == sizeof(blob) &&
            std::equal(blob, blob + sizeof(blob), credential->CredentialBlob),
        "layout: the key as UTF-16LE code units without a terminating zero");
  // CredReadW allocates the credential together with its strings and blob, so this must follow the
  // last use of any of them.
  CredFree(credential);
}

// Goes round the store so that it can plant blobs the store itself would not write. The casts are
// needed because the Windows structure has non-const pointers, though CredWriteW only reads
// through them.
void write_raw(const wchar_t* target, const std::vector<unsigned char>& blob) {
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = const_cast<wchar_t*>(target);
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
  credential.CredentialBlob = const_cast<unsigned char*>(blob.data());
  // Differs from the enterprise persistence the store uses, so the reads that follow also show
  // that the store finds such entries.
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  check(CredWriteW(&credential, 0), "write a credential as another program would");
}

void written_elsewhere() {
  auto store = make_credential_manager_store();
  // Three bytes cannot be divided into two-byte units.
  write_raw(L"odd.zirvant", {'a', 0, 'b'});
  // Here the length is even, but the second unit is D800, a high surrogate with no low surrogate
  // after it.
  write_raw(L"surrogate.zirvant", {'a', 0, 0x00, 0xD8});
  write_raw(L"empty.zirvant", {});
  for (const char* id : {"odd", "surrogate"}) {
    auto got = store->get(id);
    expect_error(store_cases::error_of(got), bad_encoding_error(), std::string("blob of ") + id);
    // The same entry read through read_stored_key must give the request to set the key, not the
    // encoding error that get reports.
    check(read_stored_key(*store, id).error() == std::string("Please set the ") + id + " API key in settings.",
          std::string("read_stored_key of ") + id);
  }
  // An entry with no bytes still exists: it must read as an empty key, not as a missing entry.
  auto empty = store->get("empty");
  check(empty.ok() && empty.value().empty(), "an empty blob reads empty");
}

void error_codes() {
  // Two codes have error kinds of their own: 1168 means no entry and 1312 no access. The rest are
  // platform errors, given by name where the mapping has one and by number otherwise, as for 5 and
  // 1113.
  const struct {
    unsigned long code;
    CredentialError error;
  } cases[] = {
      {1168, no_entry_error()},
      {1312, no_access_error("Windows ERROR_NO_SUCH_LOGON_SESSION")},
      {2202, platform_error("Windows ERROR_BAD_USERNAME")},
      {1004, platform_error("Windows ERROR_INVALID_FLAGS")},
      {87, platform_error("Windows ERROR_INVALID_PARAMETER")},
      {5, platform_error("Windows error code 5")},
      {1113, platform_error("Windows error code 1113")},
  };
  for (const auto& c : cases) {
    CredentialError error = credential_manager_error(c.code);
    expect_error(&error, c.error, "error code " + std::to_string(c.code));
  }
}

}  // namespace

int main() {
  shared_table();
  layout();
  written_elsewhere();
  error_codes();
  // When nothing failed, the chosen format has no placeholder and printf ignores the extra
  // argument.
  std::printf(failures ? "%d failure(s)\n" : "all passed\n", failures);
  return failures ? 1 : 0;
}
