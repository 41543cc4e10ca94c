#include <gtest/gtest.h>

#include "credentials/api_keys.hpp"
#include "credentials/memory_store.hpp"

using namespace zirvanta;
using namespace zirvanta::credentials;

namespace {

TEST(ApiKeyCommands, AnEmptyKeyDeletesAndAMissingEntryIsNoFailure) {
  MemoryCredentialStore store;
  EXPECT_EQ(*answer_save_api_key(store, "openai", "  sk-1  "), "null");
  EXPECT_EQ(*answer_get_api_key(store, "openai"), "\"  sk-1  \"");
  EXPECT_EQ(*answer_save_api_key(store, "openai", ""), "null");
  EXPECT_EQ(*answer_get_api_key(store, "openai"), "\"\"");
  EXPECT_EQ(read_stored_key(store, "openai").error(), "Please set the openai API key in settings.");
  EXPECT_EQ(*answer_save_api_key(store, "never-saved", ""), "null");
}

TEST(ApiKeyCommands, ALockedStoreRejectsTheDeleteAndKeepsTheKey) {
  MemoryCredentialStore store;
  answer_save_api_key(store, "openai", "sk-1");
  store.fail_with(platform_error("the keyring is locked"));
  EXPECT_EQ(answer_save_api_key(store, "openai", "").error(), "Platform secure storage failure: the keyring is locked");
  store.fail_with(no_access_error("no session bus"));
  EXPECT_EQ(answer_save_api_key(store, "openai", "").error(), "Couldn't access platform secure storage: no session bus");
  store.fail_with(std::nullopt);
  EXPECT_EQ(*answer_get_api_key(store, "openai"), "\"sk-1\"");
}
}  // namespace
