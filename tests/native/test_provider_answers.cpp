// What the commands make of hostile provider answers: every answer that is not streamed is read
// up to a bound of its kind (one byte past it, the command answers the limit's text; at the
// bound, the answer is read as usual), and an answer that echoes the key never shows it.
#include <gtest/gtest.h>

#include "call_recorder.hpp"
#include "credentials/memory_store.hpp"
#include "dispatch/dispatch.hpp"
#include "media/video_download.hpp"
#include "support/fake_provider.hpp"

using namespace zirvanta;
using zirvanta::testing::FakeAnswer;
using zirvanta::testing::FakeProvider;

namespace {

const std::string kKey = "sk-Secret_123";

// Returns at once, so commands that wait between polls take no real time in these tests.
class NeverWaits : public Sleeper {
 public:
  bool sleep_for(std::chrono::milliseconds) override { return true; }
};

class ProviderAnswers : public ::testing::Test {
 protected:
  // services() runs while the fixture is still being built and uses store_ and fake_, so both must
  // be declared before dispatcher_.
  ProviderAnswers() : dispatcher_(services()) {}

  Services services() {
    Services services;
    services.http = net::make_curl_transport();
    services.credentials = store_;
    services.sleeper = std::make_shared<NeverWaits>();
    auto& e = services.endpoints;
    // One fake server plays each of these providers, so the tests tell them apart by path:
    // "/v1/chat/completions" is openai, "/api/v1/chat/completions" is openrouter and
    // "/openai/v1/chat/completions" is groq.
    e.openai = e.groq = e.deepseek = e.perplexity = e.openrouter = e.anthropic = e.gemini = fake_.origin();
    // The key is stored under "claude", the id, although the endpoint field is called anthropic.
    // Each id gets the same key, so one text is enough to look for in what comes back.
    for (const char* id : {"openai", "groq", "claude", "gemini", "openrouter"}) store_->set(id, kKey);
    return services;
  }

  test_support::Outcome call(const std::string& command, nlohmann::json args) {
    auto recorder = std::make_shared<test_support::Recorder>();
    EXPECT_TRUE(dispatcher_(test_support::make_call(command, std::move(args), recorder)));
    return recorder->wait().value_or(test_support::Outcome{false, "<no answer>"});
  }

  std::shared_ptr<credentials::MemoryCredentialStore> store_ = std::make_shared<credentials::MemoryCredentialStore>();
  FakeProvider fake_;
  // Declared last, so it is built after the store and the fake server it is wired to, and
  // destroyed before them.
  Dispatcher dispatcher_;
};

// A JSON text of exactly `bytes` bytes: one string.
std::string json_of_size(std::size_t bytes) { return "\"" + std::string(bytes - 2, 'a') + "\""; }

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST_F(ProviderAnswers, EachKindOfAnswerStopsOneBytePastItsBound) {
  struct Case {
    std::string what;
    std::string method, path;
    std::string command;
    nlohmann::json args;
    // In bytes, and a whole number of MiB, because the expected refusal is written with limit /
    // kMiB: 8 * kMiB reads as "8 MiB".
    std::size_t limit;
  };
  const nlohmann::json prompt = "p";
  const Case cases[] = {
      {"title by provider", "POST", "/v1/chat/completions", "generate_title", {{"prompt", prompt}, {"provider", "openai"}}, kMiB},
      {"claude title", "POST", "/v1/messages", "generate_title", {{"prompt", prompt}, {"provider", "claude"}}, kMiB},
      {"title for a target", "POST", "/api/v1/chat/completions", "generate_title_with_target",
       {{"prompt", prompt}, {"model", "m"}, {"target", {{"providerId", "openrouter"}}}}, kMiB},
      {"model list", "GET", "/api/v1/models", "list_openai_compatible_models", {{"providerId", "openrouter"}}, 8 * kMiB},
      {"openai picture", "POST", "/v1/images/generations", "generate_image",
       {{"request", {{"prompt", "p"}, {"model", "dall-e-3"}, {"provider", "openai"}}}}, 64 * kMiB},
      {"gemini picture", "POST", "/v1beta/models/m:generateContent", "generate_image",
       {{"request", {{"prompt", "p"}, {"model", "m"}, {"provider", "gemini"}}}}, 64 * kMiB},
      {"sora job", "POST", "/v1/videos", "generate_video",
       {{"request", {{"prompt", "p"}, {"model", "sora"}, {"provider", "openai"}}}}, kMiB},
      {"veo operation", "POST", "/v1beta/models/veo:predictLongRunning", "generate_video",
       {{"request", {{"prompt", "p"}, {"model", "veo"}, {"provider", "gemini"}}}}, kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string refusal = "The provider's answer is longer than " + std::to_string(c.limit / kMiB) + " MiB; the rest was not read.";
    // The quotes count towards the size: for a limit of 1 MiB the body is 1,048,577 bytes, one too
    // many. It is valid JSON, so the refusal can only come from the length.
    fake_.on(c.method, c.path, FakeAnswer::json(200, json_of_size(c.limit + 1)));
    test_support::Outcome past = call(c.command, c.args);
    EXPECT_FALSE(past.ok);
    EXPECT_EQ(past.text, refusal);
    // This registration has to replace the one above for the same method and path; otherwise the
    // second call would meet the long body again. Spaces fill the limit exactly but hold no value,
    // so the command gets past the length check and has nothing to work with.
    fake_.on(c.method, c.path, FakeAnswer::json(200, std::string(c.limit, ' ')));  // read, then not JSON
    test_support::Outcome at = call(c.command, c.args);
    // Only the absence of the limit's text is checked, since each command words its other errors
    // in its own way. The cut to 200 characters keeps a failure message short when the body is up
    // to 64 MiB.
    EXPECT_EQ(at.text.find("longer than"), std::string::npos) << at.text.substr(0, 200);
  }
}

TEST_F(ProviderAnswers, AVideoStatusPastItsBoundEndsThePoll) {
  // The job starts normally and its id "v1" leads to the status path below, so it is the status
  // answer, not the first one, that breaks the bound.
  fake_.on("POST", "/v1/videos", FakeAnswer::json(200, R"({"id":"v1"})"));
  fake_.on("GET", "/v1/videos/v1", FakeAnswer::json(200, json_of_size(kMiB + 1)));
  test_support::Outcome outcome = call("generate_video", {{"request", {{"prompt", "p"}, {"model", "sora"}, {"provider", "openai"}}}});
  EXPECT_EQ(outcome.text, "The provider's answer is longer than 1 MiB; the rest was not read.");
  // One request means that the answer past the bound ended the job; it was not treated as a status
  // to ask for again.
  EXPECT_EQ(fake_.requests_to("/v1/videos/v1").size(), 1u);
}

TEST_F(ProviderAnswers, AnErrorAnswerPastItsBoundIsShownCut) {
  // An error status changes what the bound does: of these 3 MiB the first one is kept and shown,
  // and the text about the limit does not appear.
  fake_.on("POST", "/v1/chat/completions", FakeAnswer::text(500, std::string(3 * kMiB, 'e')));
  test_support::Outcome outcome = call("generate_title", {{"prompt", "p"}, {"provider", "openai"}});
  EXPECT_EQ(outcome.text, "openai Error: " + std::string(kMiB, 'e'));
}

TEST_F(ProviderAnswers, AVideoPastItsBoundIsNotKept) {
  fake_.on("GET", "/v1beta/files/v:download", FakeAnswer::text(200, std::string(1001, 'v'), "video/mp4"));
  // The fake server's origin stands where the Gemini origin would, so first_video_hop accepts the
  // address. The `true` marks the header's value as a key.
  const media::VideoKey key{fake_.origin(), net::HttpHeader{"x-goog-api-key", kKey, true}};
  // Called directly instead of through a command, because here the bound is an argument: 1000
  // against a body of 1001 bytes fails, and 1001 against the same body succeeds.
  auto past = media::download_video(*net::make_curl_transport(), fake_.url("/v1beta/files/v:download"), key, &media::first_video_hop, 1000);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), "Failed to read bytes: The provider's answer is longer than 1000 bytes; the rest was not read.");
  auto at = media::download_video(*net::make_curl_transport(), fake_.url("/v1beta/files/v:download"), key, &media::first_video_hop, 1001);
  // Stops before size() is read from a result that holds no video.
  ASSERT_TRUE(at) << at.error();
  EXPECT_EQ(at->size(), 1001u);
}

TEST_F(ProviderAnswers, AnAnswerThatEchoesTheKeyShowsItHidden) {
  // Only the key is replaced; the JSON around it must survive byte for byte.
  const std::string echo = "{\"error\":\"bad key " + kKey + "\"}";
  const std::string hidden = "{\"error\":\"bad key (hidden)\"}";
  struct Case {
    std::string what;
    std::string method, path;
    std::string command;
    nlohmann::json args;
    FakeAnswer answer;
    std::string text;
  };
  // The error reaches the user along different paths: as the body of a 4xx answer, or as an event
  // inside a stream that began with status 200. The command's own prefix stays in front in both.
  // The gemini title row names no provider and no model, and its request goes to gemini-2.0-flash.
  // In the last row the whole event is shown, with the key's value replaced inside it.
  const Case cases[] = {
      {"openai title", "POST", "/v1/chat/completions", "generate_title", {{"prompt", "p"}, {"provider", "openai"}},
       FakeAnswer::json(401, echo), "openai Error: " + hidden},
      {"claude title", "POST", "/v1/messages", "generate_title", {{"prompt", "p"}, {"provider", "claude"}},
       FakeAnswer::json(401, echo), "Claude Error: " + hidden},
      {"gemini title", "POST", "/v1beta/models/gemini-2.0-flash:generateContent", "generate_title", {{"prompt", "p"}},
       FakeAnswer::json(400, echo), "Gemini Error: " + hidden},
      {"title for a target", "POST", "/api/v1/chat/completions", "generate_title_with_target",
       {{"prompt", "p"}, {"model", "m"}, {"target", {{"providerId", "openrouter"}}}}, FakeAnswer::json(403, echo),
       "Title generation failed (403 Forbidden): " + hidden},
      {"model list", "GET", "/api/v1/models", "list_openai_compatible_models", {{"providerId", "openrouter"}},
       FakeAnswer::json(401, echo), "Provider rejected the API key (401 Unauthorized): " + hidden},
      {"gemini picture", "POST", "/v1beta/models/m:generateContent", "generate_image",
       {{"request", {{"prompt", "p"}, {"model", "m"}, {"provider", "gemini"}}}}, FakeAnswer::json(400, echo), "Gemini Error: " + hidden},
      {"veo operation", "POST", "/v1beta/models/veo:predictLongRunning", "generate_video",
       {{"request", {{"prompt", "p"}, {"model", "veo"}, {"provider", "gemini"}}}}, FakeAnswer::json(400, echo),
       "Gemini Veo Error: " + hidden},
      {"chat stream", "POST", "/openai/v1/chat/completions", "stream_text",
       {{"messages", nlohmann::json::array()}, {"model", "m"}, {"target", {{"providerId", "groq"}}}},
       FakeAnswer::json(401, echo), "Provider request failed (401 Unauthorized): " + hidden},
      {"chat stream error event", "POST", "/openai/v1/chat/completions", "stream_text",
       {{"messages", nlohmann::json::array()}, {"model", "m"}, {"target", {{"providerId", "groq"}}}},
       FakeAnswer::pieces(200, {"data: " + echo + "\n\n"}), "groq Error: " + hidden},
      {"claude stream error event", "POST", "/v1/messages", "stream_text",
       {{"messages", nlohmann::json::array()}, {"model", "m"}, {"target", {{"providerId", "claude"}}}},
       FakeAnswer::pieces(200, {"data: {\"type\":\"error\",\"key\":\"" + kKey + "\"}\n\n"}),
       "Claude Error: {\"type\":\"error\",\"key\":\"(hidden)\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.on(c.method, c.path, c.answer);
    test_support::Outcome outcome = call(c.command, c.args);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, c.text);
  }
}

TEST_F(ProviderAnswers, AVeoOperationThatEchoesTheKeyIsLoggedAndShownHidden) {
  fake_.on("POST", "/v1beta/models/veo:predictLongRunning", FakeAnswer::json(200, R"({"name":"operations/1"})"));
  // The operation is done but its response holds no video address, which leads the command to
  // print the response in its error. The key is spliced between two raw strings.
  fake_.on("GET", "/v1beta/operations/1", FakeAnswer::json(200, R"({"done":true,"response":{"echo":")" + kKey + R"("}})"));
  ::testing::internal::CaptureStdout();
  test_support::Outcome outcome = call("generate_video", {{"request", {{"prompt", "p"}, {"model", "veo"}, {"provider", "gemini"}}}});
  // Taken after call() has the outcome, so the log line must be written before the command
  // answers.
  const std::string logged = ::testing::internal::GetCapturedStdout();
  // Only the value of "response" is shown, not the "done" field around it. The raw string needs
  // the delimiter x, because the )" after "hidden" would end a plain one.
  EXPECT_EQ(outcome.text, R"x(Video generated but URI not found. Structure: {"echo":"(hidden)"})x");
  EXPECT_EQ(logged.find(kKey), std::string::npos) << logged;
  EXPECT_NE(logged.find(R"x(🎉 Job Complete. Response: {"echo":"(hidden)"})x"), std::string::npos) << logged;
}

TEST(HideKeys, EveryKeyARequestCarries) {
  net::HttpRequest request;
  // The key in the query is percent-encoded: AIza%2Fx stands for AIza/x. The fragment "#f" is not
  // part of it.
  request.url = "https://g.example/v1?alt=sse&key=AIza%2Fx#f";
  request.query_carries_key = true;
  request.headers = {{"Authorization", "Bearer sk-1", true}, {"x-api-key", "ant-2", true}, {"X-Trace", "t", false}};
  // Both spellings of the query key are hidden. Of "Bearer sk-1" only the part after the scheme
  // counts as the key, so "Bearer" stays and two keys written back to back become two marks. The
  // "t" stays because its header is flagged false.
  EXPECT_EQ(net::hide_keys("sk-1 ant-2 AIza/x AIza%2Fx t Bearer sk-1sk-1", request),
            "(hidden) (hidden) (hidden) (hidden) t Bearer (hidden)(hidden)");
  // The URL still has its key parameter, but without the flag its value is treated as ordinary
  // text.
  request.query_carries_key = false;
  EXPECT_EQ(net::hide_keys("AIza/x", request), "AIza/x");
}

}  // namespace
