// The Secret Service store against a real gnome-keyring-daemon (run by in_private_keyring.sh).
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <thread>
#include <vector>

#include "credential_stores/store_cases.hpp"
#include "credentials/api_keys.hpp"
#include "credentials/secret_service_store.hpp"
#include "platform/gobject_ptr.hpp"

using namespace zirvanta;
using namespace zirvanta::credentials;
using platform::GObjectPtr;

namespace {

// The two attributes alone, with no schema: what another program could write.
GHashTable* entry_attributes(const char* provider) {
  // The table is made without destroy functions, so it only borrows its keys and values. The
  // provider string must outlive it, and releasing the table frees neither.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>("zirvant"));
  g_hash_table_insert(attributes, const_cast<char*>("username"), const_cast<char*>(provider));
  return attributes;
}

// Waits until the collections are loaded. A null error argument drops the reason for a failure,
// and the expectation does not stop the test, so on failure the caller gets an empty pointer.
GObjectPtr<SecretService> service() {
  GObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr));
  EXPECT_TRUE(service);
  return service;
}

// Writes straight through libsecret, so none of the store's own checks on ids or keys apply to
// what lands in the keyring.
void store_raw(const std::string& provider, const std::string& bytes) {
  auto svc = service();
  GHashTable* attributes = entry_attributes(provider.c_str());
  // The length is passed explicitly, so an empty string gives a zero-length secret and bytes that
  // are not text go in unchanged.
  SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain");
  EXPECT_TRUE(secret_service_store_sync(svc.get(), nullptr, attributes, SECRET_COLLECTION_DEFAULT, "written elsewhere",
                                        value, nullptr, nullptr));
  secret_value_unref(value);
  g_hash_table_unref(attributes);
}

// A failed ASSERT here returns from this helper only; the calling test goes on.
void lock_default_collection() {
  auto svc = service();
  GObjectPtr<SecretCollection> collection(
      secret_collection_for_alias_sync(svc.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr));
  ASSERT_TRUE(collection);
  // The list borrows the collection, which the smart pointer still owns. That is why only the
  // list's nodes are freed below.
  GList* objects = g_list_append(nullptr, collection.get());
  // The call returns how many objects it locked, so 1 means the one collection passed in.
  EXPECT_EQ(secret_service_lock_sync(svc.get(), objects, nullptr, nullptr, nullptr), 1);
  g_list_free(objects);
  ASSERT_TRUE(secret_collection_get_locked(collection.get()));
}

// The error pointer points into the result. A temporary passed by the caller lives until the call
// ends, so it stays valid here, and the ASSERT returns before a null one is read.
void expect_failure(const CredentialResult<Done>& result, const CredentialError& expected) {
  const auto* error = store_cases::error_of(result);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind, expected.kind);
  EXPECT_EQ(error->text, expected.text);
}

class SecretServiceCases : public ::testing::TestWithParam<store_cases::Case> {};

TEST_P(SecretServiceCases, BehaveAsEveryPlatformStore) {
  auto store = make_secret_service_store();
  // Each mismatch line becomes a failure that does not stop the test, so one case reports all its
  // wrong steps. The run clears the ids it uses first, so keys left by earlier tests do not
  // matter.
  for (const std::string& mismatch : store_cases::run(*store, GetParam())) ADD_FAILURE() << mismatch;
}

// GoogleTest wants parameter names without spaces or punctuation, which the cases' own names
// contain. The index is used instead: the third case becomes "case_2".
std::string case_name(const ::testing::TestParamInfo<store_cases::Case>& info) {
  return "case_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(SharedTable, SecretServiceCases, ::testing::ValuesIn(store_cases::all()), case_name);
// The index starts again at 0 here, so the instantiation's prefix is what keeps this case_0 apart
// from the one in the shared table.
INSTANTIATE_TEST_SUITE_P(CaseKept, SecretServiceCases, ::testing::Values(store_cases::case_kept()), case_name);

TEST(SecretServiceLayout, OneItemInTheDefaultCollectionLabelledWithTheIdNeverTheKey) {
  auto store = make_secret_service_store();
  ASSERT_TRUE(store->set("custom:1b2c", "sk-first").ok());
  ASSERT_TRUE(store->set("custom:1b2c", "sk-second").ok());

  auto svc = service();
  // The items must be loaded with the collection; otherwise the list below would come back empty
  // and nothing would match.
  GObjectPtr<SecretCollection> collection(
      secret_collection_for_alias_sync(svc.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_LOAD_ITEMS, nullptr, nullptr));
  ASSERT_TRUE(collection);
  GList* items = secret_collection_get_items(collection.get());
  int matching = 0;
  for (GList* node = items; node; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    GHashTable* attributes = secret_item_get_attributes(item);
    const char* service_name = static_cast<const char*>(g_hash_table_lookup(attributes, "service"));
    const char* user = static_cast<const char*>(g_hash_table_lookup(attributes, "username"));
    // Items of other programs may lack either attribute. The lookup then gives null, which must
    // not reach std::string.
    if (service_name && user && std::string(service_name) == "zirvant" && std::string(user) == "custom:1b2c") {
      ++matching;
      platform::GCharPtr label(secret_item_get_label(item));
      EXPECT_STREQ(label.get(), "custom:1b2c.zirvant");
    }
    // The two looked-up strings belong to this table, so it is released only after their last use.
    g_hash_table_unref(attributes);
  }
  g_list_free_full(items, g_object_unref);
  EXPECT_EQ(matching, 1);  // saving again replaced the item
}

// An empty secret is a valid key and reads back as "". The byte 0xff can't occur in UTF-8, so the
// second entry fails in get, read_stored_key reports it as a key to be set, and answer_get_api_key
// gives an empty JSON string.
TEST(SecretServiceLayout, EntriesWrittenByAnotherProgramAreRead) {
  auto store = make_secret_service_store();
  store_raw("elsewhere-empty", "");
  store_raw("elsewhere-bytes", "\xff\xfe not text");
  EXPECT_EQ(store->get("elsewhere-empty").value(), "");
  EXPECT_EQ(*read_stored_key(*store, "elsewhere-empty"), "");
  const auto bytes = store->get("elsewhere-bytes");
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error(), "Password cannot be UTF-8 encoded");
  EXPECT_EQ(read_stored_key(*store, "elsewhere-bytes").error(), "Please set the elsewhere-bytes API key in settings.");
  EXPECT_EQ(*answer_get_api_key(*store, "elsewhere-bytes"), "\"\"");
}

// Commands reach the store from task threads of their own, several at once.
TEST(SecretServiceLayout, CallsFromManyThreadsAtOnceKeepTheirOwnKeys) {
  auto store = make_secret_service_store();
  // One slot per thread, all made before the first thread starts. Each thread writes only its own
  // slot, so no lock is needed.
  std::vector<std::string> mismatches(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < mismatches.size(); ++i) {
    // The index is captured by value because the loop changes it while earlier threads still run.
    threads.emplace_back([&, i] {
      const std::string id = "thread-" + std::to_string(i);
      const std::string key = "sk-" + std::to_string(i);
      for (int round = 0; round < 5; ++round) {
        // The result is not looked at here: a failed save shows up in the get that follows.
        store->set(id, key);
        auto got = store->get(id);
        if (!got.ok() || got.value() != key) mismatches[i] = id;
        store->remove(id);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& mismatch : mismatches) EXPECT_EQ(mismatch, "");
}

// Runs in a session of its own: nothing here can unlock the keyring again. The detail after the
// prefix is the keyring's own wording.
TEST(LockedKeyring, EveryOperationFailsAndARefusedDeleteKeepsTheKey) {
  auto store = make_secret_service_store();
  // The key has to be saved before the lock, so that there is an item to read, replace and delete.
  ASSERT_TRUE(store->set("openai", "sk-kept").ok());
  lock_default_collection();

  const std::string prefix = "Platform secure storage failure: ";
  auto expect_locked = [&](const CredentialError* error, const char* what) {
    ASSERT_NE(error, nullptr) << what;
    EXPECT_EQ(error->kind, CredentialFailure::kPlatform) << what;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(error->text.rfind(prefix, 0), 0u) << what << ": " << error->text;
  };
  auto got = store->get("openai");
  expect_locked(store_cases::error_of(got), "get");
  auto removed = store->remove("openai");
  expect_locked(store_cases::error_of(removed), "remove");
  auto replaced = store->set("openai", "sk-new");
  expect_locked(store_cases::error_of(replaced), "set over a key");
  auto added = store->set("groq", "sk-new");
  expect_locked(store_cases::error_of(added), "set of a new key");

  // Deleting a key that is not there is still no entry, which the save command lets pass.
  expect_failure(store->remove("never-saved"), no_entry_error());
  EXPECT_EQ(*answer_save_api_key(*store, "never-saved", ""), "null");
  // Saving an empty key means deleting. Here the entry exists but is locked, so the command must
  // pass the error on rather than answer "null" as it does for a missing one.
  Result<std::string> delete_locked = answer_save_api_key(*store, "openai", "");
  ASSERT_FALSE(delete_locked.ok());
  EXPECT_EQ(delete_locked.error().rfind(prefix, 0), 0u) << delete_locked.error();
  EXPECT_EQ(*answer_get_api_key(*store, "openai"), "\"\"");
  EXPECT_EQ(read_stored_key(*store, "openai").error(), "Please set the openai API key in settings.");

  // The item is still there, locked.
  auto svc = service();
  GHashTable* attributes = entry_attributes("openai");
  // The flags ask for every match but not for unlocking, so the locked item is counted as it
  // stands.
  GList* items = secret_service_search_sync(svc.get(), nullptr, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
  EXPECT_EQ(g_list_length(items), 1u);
  g_list_free_full(items, g_object_unref);
  g_hash_table_unref(attributes);
}

// Runs with a session bus address where no bus listens.
TEST(UnreachableKeyring, EveryOperationCannotAccessTheStore) {
  auto store = make_secret_service_store();
  const std::string prefix = "Couldn't access platform secure storage: ";
  auto check = [&](const CredentialError* error) {
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, CredentialFailure::kNoAccess);
    EXPECT_EQ(error->text.rfind(prefix, 0), 0u) << error->text;
    // Some detail must follow the prefix, whatever its wording.
    EXPECT_GT(error->text.size(), prefix.size());
  };
  auto got = store->get("openai");
  check(store_cases::error_of(got));
  auto set = store->set("openai", "sk-1");
  check(store_cases::error_of(set));
  auto removed = store->remove("openai");
  check(store_cases::error_of(removed));
  EXPECT_EQ(answer_save_api_key(*store, "openai", "").error().rfind(prefix, 0), 0u);
}

}  // namespace
