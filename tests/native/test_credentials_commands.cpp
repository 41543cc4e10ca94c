// get_api_key and save_api_key through the dispatch, on the in-memory store.
#include <gtest/gtest.h>

#include "call_recorder.hpp"
#include "credentials/memory_store.hpp"
#include "dispatch/dispatch.hpp"

using namespace zirvanta;
using namespace zirvanta::credentials;

namespace {

// One row of a scripted conversation with the dispatcher: what is sent and the exact outcome it
// must have.
struct Call {
  std::string command;
  nlohmann::json args;
  bool ok;
  std::string answer;  // the JSON answer, or the rejection's text
};

void PrintTo(const Call& c, std::ostream* out) { *out << c.command << " " << c.args.dump(); }

// Holds a dispatcher and a second handle on the store behind it, so a test can make the store fail
// between calls.
class KeyCommands : public ::testing::Test {
 protected:
  KeyCommands() : dispatcher_(services()) {}

  // Called while dispatcher_ is being initialised, so store_ must already exist; it does because
  // it is declared first. Swapping the two members would hand over an unset pointer.
  Services services() {
    Services services;
    services.credentials = store_;
    return services;
  }

  test_support::Outcome call(const std::string& command, nlohmann::json args) {
    auto recorder = std::make_shared<test_support::Recorder>();
    EXPECT_TRUE(dispatcher_(test_support::make_call(command, std::move(args), recorder)));
    return recorder->wait().value_or(test_support::Outcome{false, "<no answer>"});
  }

  // The rows share one store and run in order, each answered before the next is sent, so a row may
  // rely on what earlier ones saved.
  void expect(const std::vector<Call>& calls) {
    for (const Call& c : calls) {
      test_support::Outcome outcome = call(c.command, c.args);
      EXPECT_EQ(outcome.ok, c.ok) << ::testing::PrintToString(c) << " gave " << outcome.text;
      EXPECT_EQ(outcome.text, c.answer) << ::testing::PrintToString(c);
    }
  }

  static Call get(const std::string& provider, const std::string& answer) {
    return {"get_api_key", {{"provider", provider}}, true, answer};
  }
  static Call save(const std::string& provider, const std::string& key) {
    return {"save_api_key", {{"provider", provider}, {"key", key}}, true, "null"};
  }
  // Keeps the command and arguments and replaces the expected outcome, so the answer first passed
  // to get() does not matter.
  static Call refused(Call c, const std::string& text) {
    c.ok = false;
    c.answer = text;
    return c;
  }

  std::shared_ptr<MemoryCredentialStore> store_ = std::make_shared<MemoryCredentialStore>();
  Dispatcher dispatcher_;
};

// An answer is JSON text, so R"("")" is two quote characters: an empty key. Reading an absent key
// through the command succeeds with that, while read_stored_key reports an error for the same
// state. Deleting a key that was not saved also answers null.
TEST_F(KeyCommands, AKeyIsSavedReadAndDeletedByAnEmptyKey) {
  expect({get("openai", R"("")"), save("openai", "  sk-1  "), get("openai", R"("  sk-1  ")"),
          save("openai", "sk-\"2\"\\\n"), get("openai", R"("sk-\"2\"\\\n")"), save("openai", ""),
          get("openai", R"("")"), save("never-saved", "")});
  EXPECT_EQ(read_stored_key(*store_, "openai").error(), "Please set the openai API key in settings.");
}

TEST_F(KeyCommands, AnIdHoldingAControlCharacterIsRefusedAndNoKeyChanges) {
  expect({save("groq", "gk-1"), save("gemini", "gm-2")});
  // The explicit length is needed: built from the bare literal, the string would end at the NUL
  // and be empty.
  const std::string nul("\0", 1);
  const auto refusal = [](const std::string& command, const std::string& key, const std::string& shown) {
    return "invalid args `" + key + "` for command `" + command + "`: invalid value: string \"" + shown +
           "\", expected a provider id";
  };
  expect({refused(save("groq" + nul + "evil", "sk-evil"), refusal("save_api_key", "provider", "groq\\0evil")),
          refused(get("gemini" + nul, ""), refusal("get_api_key", "provider", "gemini\\0")),
          refused(save("groq\n", ""), refusal("save_api_key", "provider", "groq\\n")),
          refused(get("openai\x7f", ""), refusal("get_api_key", "provider", "openai\\u{7f}")),
          refused(get("claude\xc2\x85", ""), refusal("get_api_key", "provider", "claude\xc2\x85")),
          get("groq", R"("gk-1")"), get("gemini", R"("gm-2")"), get("caf\xc3\xa9", R"("")")});
}

// While the store fails, writes and deletes are rejected with its text, but a read answers an
// empty key. The last read, after the failure is lifted, shows that neither the delete nor the
// second save took effect.
TEST_F(KeyCommands, ALockedStoreRejectsADeleteAndTheKeyStays) {
  expect({save("openai", "sk-1")});
  store_->fail_with(platform_error("the keyring is locked"));
  expect({refused(save("openai", ""), "Platform secure storage failure: the keyring is locked"),
          refused(save("openai", "sk-2"), "Platform secure storage failure: the keyring is locked"),
          get("openai", R"("")")});
  store_->fail_with(no_access_error("no session bus"));
  expect({refused(save("openai", ""), "Couldn't access platform secure storage: no session bus")});
  store_->fail_with(std::nullopt);
  expect({get("openai", R"("sk-1")")});
}

TEST_F(KeyCommands, EntriesAndKeysOverThePlatformLimitsAreRefused) {
  const std::string user = "Attribute 'user' is longer than platform limit of 513 chars";
  const std::string password = "Attribute 'password' is longer than platform limit of 2560 chars";
  const std::string long_id(514, 'p');
  // The key limit is met in bytes of UTF-16: 1281 letters take 2562, just over 2560. The refused
  // save leaves sk-1 in place. An overlong id is refused for reading, saving and deleting alike.
  expect({save("openai", "sk-1"), refused(save("openai", std::string(1281, 'k')), password), get("openai", R"("sk-1")"),
          refused(get(long_id, ""), user), refused(save(long_id, "k"), user), refused(save(long_id, ""), user)});
}

}  // namespace
