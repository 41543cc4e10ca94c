// The provider table: every id and alias it knows, and every command treating an alias as the
// id it stands for (the same requests, the same key read).
#include <gtest/gtest.h>

#include "call_recorder.hpp"
#include "credentials/memory_store.hpp"
#include "dispatch/dispatch.hpp"
#include "net/providers.hpp"
#include "support/fake_provider.hpp"

using namespace zirvanta;
using zirvanta::testing::FakeProvider;

namespace {

// An alias leads to the record of the id it stands for, so find_provider("anthropic")->id is
// "claude", not the name that was asked for.
TEST(ProviderTable, FindsEachIdAndAliasByteForByte) {
  const std::pair<const char*, const char*> found[] = {
      {"openai", "openai"},         {"groq", "groq"},     {"deepseek", "deepseek"}, {"perplexity", "perplexity"},
      {"openrouter", "openrouter"}, {"claude", "claude"}, {"anthropic", "claude"},  {"gemini", "gemini"},
      {"google", "gemini"},
  };
  for (const auto& [id, record] : found) {
    const net::Provider* provider = net::find_provider(id);
    ASSERT_NE(provider, nullptr) << id;
    EXPECT_EQ(provider->id, record);
  }
  // Names are not trimmed, lowercased or completed: " claude", "OpenAI" and "googl" find nothing.
  // Neither do "ollama", "local" and "custom:1", so a caller has to expect a null pointer.
  for (const char* id : {"", "OpenAI", " claude", "gemini ", "ollama", "local", "custom:1", "googl"})
    EXPECT_EQ(net::find_provider(id), nullptr) << id;
}

// key_header names the one header that can hold the key, while add_key_headers changes a request.
// For Gemini they differ: the first gives x-goog-api-key, the second adds nothing.
TEST(ProviderTable, EachRouteCarriesTheKeyInItsOwnHeaders) {
  struct Case {
    net::ProviderRoute route;
    std::string header, value;
    std::vector<std::string> added;  // what add_key_headers adds, "name: value" each
  };
  const Case cases[] = {
      {net::ProviderRoute::kOpenAiCompatible, "Authorization", "Bearer k", {"Authorization: Bearer k"}},
      {net::ProviderRoute::kAnthropic, "x-api-key", "k", {"x-api-key: k", "anthropic-version: 2023-06-01"}},
      {net::ProviderRoute::kGemini, "x-goog-api-key", "k", {}},  // its requests carry the key in the query
  };
  for (const Case& c : cases) {
    const net::HttpHeader header = net::key_header(c.route, "k");
    EXPECT_EQ(header.name, c.header);
    EXPECT_EQ(header.value, c.value);
    // This mark is what hide_keys goes by, so a key header without it would let the key through
    // into error texts.
    EXPECT_TRUE(header.carries_key);
    net::HttpRequest request;
    net::add_key_headers(request, c.route, "k");
    std::vector<std::string> added;
    for (const net::HttpHeader& h : request.headers) added.push_back(h.name + ": " + h.value);
    // Compares the whole list in order, so an extra header fails the test as well as a missing
    // one.
    EXPECT_EQ(added, c.added) << c.header;
  }
}

class Aliases : public ::testing::Test {
 protected:
  // services() reads fake_ and store_, which are therefore declared ahead of dispatcher_.
  Aliases() : dispatcher_(services()) {}

  Services services() {
    Services services;
    services.http = net::make_curl_transport();
    services.credentials = store_;
    auto& e = services.endpoints;
    e.openai = e.groq = e.deepseek = e.perplexity = e.openrouter = e.anthropic = e.gemini = e.local_model_server = fake_.origin();
    // Each id has a key of its own, such as "key-claude", so reading the wrong one shows in the
    // recorded request. Nothing is stored under "anthropic" or "google": an alias must be turned
    // into its id before the key is looked up.
    for (const char* id : {"openai", "claude", "gemini"}) store_->set(id, std::string("key-") + id);
    return services;
  }

  // What one call sent, each request as one line.
  std::vector<std::string> sent_by(const std::string& command, const nlohmann::json& args) {
    // The fake server keeps the requests of earlier calls in the same test, so this call's own
    // start at the count taken here.
    const std::size_t before = fake_.request_count();
    auto recorder = std::make_shared<test_support::Recorder>();
    EXPECT_TRUE(dispatcher_(test_support::make_call(command, args, recorder)));
    // Waiting makes sure the command has finished before its requests are read. Whether it
    // succeeded does not matter, since no answers are set up on the fake server here.
    EXPECT_TRUE(recorder->wait().has_value()) << command;
    std::vector<std::string> lines;
    auto requests = fake_.requests();
    for (std::size_t i = before; i < requests.size(); ++i) {
      std::string line = requests[i].method + " " + requests[i].target + " " + requests[i].body;
      // Host and Content-Length follow from the address and the body, so they are left out. The
      // remaining headers stay in the line, with the key among them where it travels in a header;
      // a key in the query is part of the target.
      for (const auto& [name, value] : requests[i].headers)
        if (name != "Host" && name != "Content-Length") line += " | " + name + ": " + value;
      lines.push_back(line);
    }
    return lines;
  }

  FakeProvider fake_;
  std::shared_ptr<credentials::MemoryCredentialStore> store_ = std::make_shared<credentials::MemoryCredentialStore>();
  Dispatcher dispatcher_;
};

TEST_F(Aliases, EveryCommandSendsForAnAliasWhatItSendsForTheId) {
  using nlohmann::json;
  const std::pair<std::string, std::string> pairs[] = {{"claude", "anthropic"}, {"gemini", "google"}};
  // Each entry builds a command and its arguments for a given provider name, so both calls of a
  // pair differ in that name alone. The name sits in a different place by command: "provider",
  // "target.providerId" or "request.provider".
  const std::function<std::pair<std::string, json>(const std::string&)> calls[] = {
      [](const std::string& id) {
        return std::pair{std::string("stream_text"),
                         json{{"messages", {{{"role", "user"}, {"content", "hi"}}}}, {"model", "m"}, {"target", {{"providerId", id}}}}};
      },
      [](const std::string& id) { return std::pair{std::string("generate_title"), json{{"prompt", "p"}, {"model", "m"}, {"provider", id}}}; },
      [](const std::string& id) {
        return std::pair{std::string("generate_title_with_target"), json{{"prompt", "p"}, {"model", "m"}, {"target", {{"providerId", id}}}}};
      },
      [](const std::string& id) {
        return std::pair{std::string("generate_image"), json{{"request", {{"prompt", "p"}, {"model", "m"}, {"provider", id}}}}};
      },
      [](const std::string& id) {
        return std::pair{std::string("generate_video"), json{{"request", {{"prompt", "p"}, {"model", "m"}, {"provider", id}}}}};
      },
  };
  for (const auto& [id, alias] : pairs) {
    for (const auto& make : calls) {
      const auto [command, by_id] = make(id);
      const auto [same, by_alias] = make(alias);
      SCOPED_TRACE(command + " " + alias);
      const std::vector<std::string> expected = sent_by(command, by_id);
      // Guards against comparing two empty lists, which would pass without proving anything. Video
      // for claude is the exception, where sending nothing is accepted.
      if (command != "generate_video" || id == "gemini") {
        EXPECT_FALSE(expected.empty());  // no Claude video
      }
      EXPECT_EQ(sent_by(command, by_alias), expected);
    }
  }
}

// Unlike the commands above, the key check does not translate aliases: it answers without sending
// a request. The key comes with the call here, not from the store.
TEST_F(Aliases, TheKeyCheckKnowsOnlyTheIds) {
  for (const char* alias : {"anthropic", "google"}) {
    EXPECT_EQ(sent_by("verify_provider_key", {{"provider", alias}, {"key", "k-1"}}).size(), 0u) << alias;
  }
  // Shows that the zeros above come from the alias and not from a check that sends nothing at all.
  EXPECT_EQ(sent_by("verify_provider_key", {{"provider", "claude"}, {"key", "k-1"}}).size(), 1u);
}

}  // namespace
