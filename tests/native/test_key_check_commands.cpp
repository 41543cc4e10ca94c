// verify_provider_key, verify_openai_compatible_provider and list_openai_compatible_models
// through the dispatch, with the libcurl transport, a fake provider and the in-memory store.
#include <gtest/gtest.h>

#include "call_recorder.hpp"
#include "credentials/memory_store.hpp"
#include "dispatch/dispatch.hpp"
#include "support/fake_provider.hpp"

using namespace zirvanta;

namespace {

using zirvanta::testing::FakeAnswer;
using zirvanta::testing::FakeProvider;

// Fixture that sends commands through a real Dispatcher and curl transport. Both provider origins
// are the same fake, so the path tells them apart: "/v1/models" answers 200 and "/api/v1/models"
// answers 401, which turns the same key into "true" for openai and "false" for openrouter.
class KeyCheckCommands : public ::testing::Test {
 protected:
  KeyCheckCommands() {
    fake_.on("GET", "/v1/models", FakeAnswer::json(200, R"({"data":[{"id":"gpt","context_length":8}]})"));
    fake_.on("GET", "/api/v1/models", FakeAnswer::json(401, R"({"error":"no"})"));
    fake_.on("GET", "/custom/models", FakeAnswer::json(200, R"({"models":[{"name":"models/c"}]})"));
    Services services;
    services.http = net::make_curl_transport();
    services.credentials = store_;
    services.endpoints.openai = services.endpoints.openrouter = fake_.origin();
    // The store stays shared with the fixture after the move, so a test can add keys once the
    // dispatcher exists.
    dispatcher_.emplace(std::move(services));
  }

  test_support::Outcome call(const std::string& command, nlohmann::json args) {
    auto recorder = std::make_shared<test_support::Recorder>();
    EXPECT_TRUE((*dispatcher_)(test_support::make_call(command, std::move(args), recorder)));
    // A wait that ends without an answer becomes a failed outcome with a marker text, so the
    // caller's comparison fails readably instead of reading an empty optional.
    return recorder->wait().value_or(test_support::Outcome{false, "<no answer>"});
  }

  FakeProvider fake_;
  std::shared_ptr<credentials::MemoryCredentialStore> store_ = std::make_shared<credentials::MemoryCredentialStore>();
  // Empty until the constructor body has filled the Services it is built from.
  std::optional<Dispatcher> dispatcher_;
};

TEST_F(KeyCheckCommands, AnswerAsThePageReadsThem) {
  ASSERT_TRUE(store_->set("custom:9", "sk-9").ok());
  // The base URL works with or without a trailing slash, and " sk-12 " is accepted despite its
  // blanks, while "sk" is refused as a key.
  const std::tuple<const char*, nlohmann::json, bool, std::string> cases[] = {
      {"verify_provider_key", {{"provider", "openai"}, {"key", "sk-1"}}, true, "true"},
      {"verify_provider_key", {{"provider", "openrouter"}, {"key", "sk-1"}}, true, "false"},
      {"verify_openai_compatible_provider", {{"baseUrl", fake_.url("/v1/")}, {"key", " sk-12 "}}, true,
       R"([{"id":"gpt","name":"gpt","contextLength":8}])"},
      {"verify_openai_compatible_provider", {{"baseUrl", fake_.url("/v1")}, {"key", "sk"}}, false,
       "Enter a valid API key."},
      {"list_openai_compatible_models", {{"providerId", "custom:9"}, {"baseUrl", fake_.url("/custom")}}, true,
       R"([{"id":"c","name":"models/c","contextLength":null}])"},
      {"list_openai_compatible_models", {{"providerId", "custom:9"}, {"baseUrl", nullptr}}, false,
       "This provider is no longer configured."},
      {"list_openai_compatible_models", {{"providerId", "openrouter"}}, false,
       "Please set the openrouter API key in settings."},
  };
  for (const auto& [command, args, ok, answer] : cases) {
    auto outcome = call(command, args);
    EXPECT_EQ(outcome.ok, ok) << command << " " << args.dump();
    EXPECT_EQ(outcome.text, answer) << command << " " << args.dump();
  }
  // Stored after the loop because the last case there needs openrouter to have no key. The 401
  // text comes from the fake, so the request went to the configured openrouter origin and not to
  // the baseUrl given here.
  ASSERT_TRUE(store_->set("openrouter", "sk-r").ok());
  auto rejected = call("list_openai_compatible_models", {{"providerId", "openrouter"}, {"baseUrl", "https://x.example"}});
  EXPECT_FALSE(rejected.ok);
  EXPECT_EQ(rejected.text, R"(Provider rejected the API key (401 Unauthorized): {"error":"no"})");
}

}  // namespace
