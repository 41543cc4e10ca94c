// Title requests against fake providers on 127.0.0.1: each route's address, headers and body, the
// title read from the answer, and every error text.
#include <gtest/gtest.h>

#include "conversation/chat_requests.hpp"
#include "conversation/titles.hpp"
#include "credentials/memory_store.hpp"
#include "support/fake_provider.hpp"

namespace zirvanta::conversation {
namespace {

using testing::FakeAnswer;
using testing::FakeProvider;

// Drives the title functions through the real curl transport against one FakeProvider, then
// compares both the request that arrived and the text that came back. The fixture points the
// provider origins at that one fake, so a route can be told apart only by its path, headers and
// key parameter. Each test scripts its answers with `fake.on` before it calls, and reads the
// newest recorded request right after a call. A title and an error are folded into one string, so
// that both fit the same expected column.
class TitleRequests : public ::testing::Test {
 protected:
  // The body runs after the three members are built, so the fake already has an origin to hand
  // out.
  TitleRequests() {
    services.http = net::make_curl_transport();
    services.credentials = store;
    auto& e = services.endpoints;
    e.openai = e.groq = e.deepseek = e.perplexity = e.openrouter = e.anthropic = e.gemini = e.local_model_server =
        fake.origin();
    // Each value carries its own id, so a header shows whose key was sent. There is no key under
    // "anthropic" or "google": requests for those names succeed only when they are mapped to
    // "claude" and "gemini".
    for (const char* id : {"openai", "groq", "deepseek", "perplexity", "claude", "gemini", "openrouter", "custom:9"})
      store->set(id, std::string("key-") + id);
  }

  // The "!" marks an error, so an error text can't pass for a title with the same words.
  static std::string outcome(const Result<std::string>& title) { return title ? title.value() : "!" + title.error(); }

  std::string by_provider(const std::string& prompt, std::optional<std::string> model, std::optional<std::string> provider) {
    return outcome(title_by_provider(services, prompt, model, provider));
  }

  // Declared before `services`, so it is destroyed after it: the server outlives the transport
  // that talks to it.
  FakeProvider fake;
  // The same object that `services` reads from. A test that removes a key here changes what the
  // next request finds.
  std::shared_ptr<credentials::MemoryCredentialStore> store = std::make_shared<credentials::MemoryCredentialStore>();
  Services services;
};

// The content has outer spaces, a newline and inner quotes. The expected title is "Trip" Plan with
// its quotes: this route trims the ends and leaves quotes alone.
const char* const kOpenAiAnswer = R"({"choices":[{"message":{"role":"assistant","content":"  \"Trip\" Plan \n"}}]})";

TEST_F(TitleRequests, EachRouteSendsItsRequestAndReadsItsAnswer) {
  fake.on("POST", "/v1/chat/completions", FakeAnswer::json(200, kOpenAiAnswer));
  fake.on("POST", "/openai/v1/chat/completions", FakeAnswer::json(200, kOpenAiAnswer));
  fake.on("POST", "/chat/completions", FakeAnswer::json(200, kOpenAiAnswer));
  fake.on("POST", "/v1/messages", FakeAnswer::json(200, R"({"content":[{"type":"text","text":"Cats \"and\" Dogs"}]})"));
  fake.on("POST", "/v1beta/models/gemini-2.0-flash:generateContent",
          FakeAnswer::json(200, R"({"candidates":[{"content":{"parts":[{"text":"Weather\n"}]}}]})"));
  // The path for an empty model: nothing stands between "models/" and the colon. The empty
  // candidates list gives the fallback title "New Chat".
  fake.on("POST", "/v1beta/models/:generateContent", FakeAnswer::json(200, R"({"candidates":[]})"));
  // The local route drops quotes wherever they stand, so this content becomes Local Notes, unlike
  // the quoted titles of the other routes.
  fake.on("POST", "/api/chat", FakeAnswer::json(200, R"({"message":{"role":"assistant","content":" \"Local \"Notes\"\" "}})"));

  // An absent model and an empty one differ: std::nullopt becomes gemini-2.0-flash, while "" goes
  // into the path as it is. An absent provider means Gemini. Names are matched exactly, so "
  // openai" with its leading space falls to the local server, and so does "openrouter" when asked
  // through title_by_provider.
  const struct {
    std::optional<std::string> model;
    std::optional<std::string> provider;
    std::string path;
    // At most one of the three is set in a row. An empty one means that the request must not carry
    // that credential, since a missing header or parameter is read as "" below.
    std::string authorization, api_key, key_param;
    TitleRoute route;
    std::string title;
  } cases[] = {
      {"gpt-4o-mini", "openai", "/v1/chat/completions", "Bearer key-openai", "", "", TitleRoute::kOpenAiCompatible, "\"Trip\" Plan"},
      {"llama", "groq", "/openai/v1/chat/completions", "Bearer key-groq", "", "", TitleRoute::kOpenAiCompatible, "\"Trip\" Plan"},
      {"ds", "deepseek", "/chat/completions", "Bearer key-deepseek", "", "", TitleRoute::kOpenAiCompatible, "\"Trip\" Plan"},
      {"sonar", "perplexity", "/chat/completions", "Bearer key-perplexity", "", "", TitleRoute::kOpenAiCompatible, "\"Trip\" Plan"},
      {"haiku", "anthropic", "/v1/messages", "", "key-claude", "", TitleRoute::kAnthropic, "Cats \"and\" Dogs"},
      {std::nullopt, std::nullopt, "/v1beta/models/gemini-2.0-flash:generateContent", "", "", "key-gemini", TitleRoute::kGemini, "Weather"},
      {"", "google", "/v1beta/models/:generateContent", "", "", "key-gemini", TitleRoute::kGemini, "New Chat"},
      {"llama3", "ollama", "/api/chat", "", "", "", TitleRoute::kLocal, "Local Notes"},
      {"x", "openrouter", "/api/chat", "", "", "", TitleRoute::kLocal, "Local Notes"},
      {"x", " openai", "/api/chat", "", "", "", TitleRoute::kLocal, "Local Notes"},
  };
  for (const auto& c : cases) {
    const std::string label = c.provider.value_or("(none)");
    EXPECT_EQ(by_provider("Plan a trip", c.model, c.provider), c.title) << label;
    // The fake keeps the requests of earlier rows too, so only the last one belongs to this row.
    const auto sent = fake.requests().back();
    EXPECT_EQ(sent.path, c.path) << label;
    EXPECT_EQ(sent.header("authorization").value_or(""), c.authorization) << label;
    EXPECT_EQ(sent.header("x-api-key").value_or(""), c.api_key) << label;
    // The version header goes with x-api-key: it is expected just in the rows that have such a
    // key.
    EXPECT_EQ(sent.header("anthropic-version").value_or(""), c.api_key.empty() ? "" : "2023-06-01") << label;
    EXPECT_EQ(sent.param("key").value_or(""), c.key_param) << label;
    EXPECT_EQ(sent.header("content-type"), "application/json") << label;
    // Compares with title_body itself, so this proves that the body is sent unchanged. The exact
    // bytes are pinned in the Titles.BodiesPerRoute test. The default model name matters only for
    // the row without a model.
    EXPECT_EQ(sent.body, body_text(title_body(c.route, c.model.value_or("gemini-2.0-flash"), "Plan a trip"))) << label;
  }
}

TEST_F(TitleRequests, FailuresAndFallbacksByRoute) {
  fake.on("POST", "/v1/chat/completions", FakeAnswer::json(401, R"({"error":"bad key"})"));
  // A 200 whose body can't be decoded is an error. Parsing starts on "n" as if for null and fails
  // on the "o", hence "byte 2" in the expected text.
  fake.on("POST", "/openai/v1/chat/completions", FakeAnswer::text(200, "not json"));
  fake.on("POST", "/v1/messages", FakeAnswer::text(500, ""));
  // The byte 0xFF is not valid UTF-8. It reaches the error text as the replacement character
  // U+FFFD, the bytes EF BF BD below.
  fake.on("POST", "/v1beta/models/m:generateContent", FakeAnswer::text(403, "denied \xff"));
  // A failed status from the local server is not an error: the title falls back to "Local Chat".
  fake.on("POST", "/api/chat", FakeAnswer::text(502, "down"));
  const struct {
    std::string provider;
    std::string outcome;
  } cases[] = {
      {"openai", R"(!openai Error: {"error":"bad key"})"},
      {"groq", "!error decoding response body: not valid JSON at byte 2"},
      {"claude", "!Claude Error: "},
      {"gemini", "!Gemini Error: denied \xEF\xBF\xBD"},
      {"local", "Local Chat"},
  };
  for (const auto& c : cases) EXPECT_EQ(by_provider("p", "m", c.provider), c.outcome) << c.provider;

  // Scripting the same route again replaces the 502. With a 2xx status the local route does report
  // an undecodable body instead of falling back.
  fake.on("POST", "/api/chat", FakeAnswer::text(200, "<html>"));
  EXPECT_TRUE(by_provider("p", "m", "ollama").starts_with("!error decoding response body")) << "a local 2xx that is not JSON";

  // Both routes are still scripted to fail with their own texts, so the messages below show that a
  // missing key is reported before anything is sent. They name the stored id, "claude", even when
  // the caller said "anthropic".
  store->remove("claude");
  store->remove("gemini");
  EXPECT_EQ(by_provider("p", "m", "anthropic"), "!Please set the claude API key in settings.");
  EXPECT_EQ(by_provider("p", "m", "google"), "!Please set the gemini API key in settings.");
}

TEST_F(TitleRequests, UnreachableServers) {
  // Port 1 on loopback is expected to have no listener, so the connection is refused at once and
  // no timeout has to run out.
  services.endpoints.local_model_server = services.endpoints.deepseek = "http://127.0.0.1:1";
  services.endpoints.gemini = "http://127.0.0.1:1";
  EXPECT_EQ(by_provider("p", "m", "ollama"), "Local Chat");
  EXPECT_EQ(by_provider("p", "m", "deepseek"),
            "!error sending request for url (http://127.0.0.1:1/chat/completions): could not connect to the server");
  // Gemini takes its key as a URL parameter, and send errors quote the URL, as the deepseek text
  // above shows. The key must therefore be gone from the message.
  const std::string gemini = by_provider("p", "m", "gemini");
  EXPECT_EQ(gemini.find("key-gemini"), std::string::npos) << gemini;
  EXPECT_TRUE(gemini.starts_with("!error sending request")) << gemini;
}

TEST_F(TitleRequests, BaseUrlRouteSendsTheTitleBodyWithTheBearerKey) {
  fake.on("POST", "/own/v1/chat/completions", FakeAnswer::json(200, kOpenAiAnswer));
  // The key is an argument here and not looked up in the store: "k" below is stored nowhere and
  // its request still goes out. The function appends /chat/completions to the base.
  EXPECT_EQ(outcome(title_from_base_url(services, fake.url("/own/v1"), "key-custom:9", "m", "Hi")), "\"Trip\" Plan");
  const auto sent = fake.requests().back();
  EXPECT_EQ(sent.header("authorization"), "Bearer key-custom:9");
  EXPECT_EQ(sent.body, body_text(title_body(TitleRoute::kOpenAiCompatible, "m", "Hi")));

  // A failed status here is worded with the code and its reason, not as the "openai Error:" that
  // title_by_provider gives.
  fake.on("POST", "/own/v1/chat/completions", FakeAnswer::json(401, "no"));
  EXPECT_EQ(outcome(title_from_base_url(services, fake.url("/own/v1"), "k", "m", "Hi")),
            "!Title generation failed (401 Unauthorized): no");
  fake.on("POST", "/own/v1/chat/completions", FakeAnswer::json(200, R"({"choices":[]})"));
  EXPECT_EQ(outcome(title_from_base_url(services, fake.url("/own/v1"), "k", "m", "Hi")), "New Chat");
}

TEST_F(TitleRequests, TargetsWithABaseUrlOrOpenRouterAskTheOpenAiCompatibleServer) {
  fake.on("POST", "/api/v1/chat/completions", FakeAnswer::json(200, kOpenAiAnswer));
  fake.on("POST", "/v1/chat/completions", FakeAnswer::json(401, "no"));
  fake.on("POST", "/own/v1/chat/completions", FakeAnswer::json(200, kOpenAiAnswer));
  fake.on("POST", "/api/chat", FakeAnswer::json(200, R"({"message":{"content":"Local"}})"));
  // "openai" keeps its own endpoint even when a base URL is given. "claude" with a base URL is
  // asked in the OpenAI-compatible way, with its key as a bearer token, and the trailing slash of
  // "/own/v1/" does not double up in the path. "OpenRouter" in capitals is not the known id and
  // goes to the local server.
  const struct {
    std::string provider;
    std::optional<std::string> base_url;
    std::string path;
    std::string authorization;
    std::string outcome;
  } cases[] = {
      {"openrouter", std::nullopt, "/api/v1/chat/completions", "Bearer key-openrouter", "\"Trip\" Plan"},
      {"OpenRouter", std::nullopt, "/api/chat", "", "Local"},
      {"ollama", std::nullopt, "/api/chat", "", "Local"},
      {"openai", fake.url("/own/v1"), "/v1/chat/completions", "Bearer key-openai", "!Title generation failed (401 Unauthorized): no"},
      {"claude", fake.url("/own/v1/"), "/own/v1/chat/completions", "Bearer key-claude", "\"Trip\" Plan"},
      {"custom:9", fake.url("/own/v1"), "/own/v1/chat/completions", "Bearer key-custom:9", "\"Trip\" Plan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(title_for_target(services, "Hi", "m", c.provider, c.base_url)), c.outcome) << c.provider;
    const auto sent = fake.requests().back();
    EXPECT_EQ(sent.path, c.path) << c.provider;
    EXPECT_EQ(sent.header("authorization").value_or(""), c.authorization) << c.provider;
  }
  // Of the three calls below only the first sends anything: an unknown custom id without a base
  // URL asks the local server, which needs no key. The missing key and the refused ftp address
  // both end before a request, so the count grows by one.
  const std::size_t sent = fake.request_count();
  EXPECT_EQ(outcome(title_for_target(services, "Hi", "m", "custom:gone", std::nullopt)), "Local");
  EXPECT_EQ(outcome(title_for_target(services, "Hi", "m", "custom:new", fake.url("/own/v1"))),
            "!Please set the custom:new API key in settings.");
  EXPECT_EQ(outcome(title_for_target(services, "Hi", "m", "custom:9", "ftp://x")),
            "!Use HTTPS, or HTTP only for a local loopback server.");
  EXPECT_EQ(fake.request_count(), sent + 1);
}

}  // namespace
}  // namespace zirvanta::conversation
