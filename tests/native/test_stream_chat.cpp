// Streamed chat against fake providers on 127.0.0.1: the exact requests, the events and answers,
// every failure before and inside a stream, and concurrent streams kept apart by their streamId.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "conversation/chat_requests.hpp"
#include "conversation/commands.hpp"
#include "conversation/stream_chat.hpp"
#include "credentials/memory_store.hpp"
#include "support/fake_provider.hpp"

namespace zirvanta::conversation {
namespace {

using testing::FakeAnswer;
using testing::FakeChunk;
using testing::FakeProvider;

// Equality covers all three fields, so a piece with the right text but a wrong or missing stream
// id still fails a comparison. The id is nullopt both for events sent through plain emit and for
// batches sent without an id.
struct Event {
  std::string name;
  std::string payload;
  std::optional<std::string> stream_id;
  bool operator==(const Event&) const = default;
};

// The lock is needed because the concurrency test has ten threads emitting into one sink.
class RecordingSink : public platform::EventSink {
 public:
  void emit(const std::string& event, const std::string& payload) override { record({event, payload, std::nullopt}); }
  // A batch is flattened into one Event per payload, so expectations do not depend on how pieces
  // were grouped. The lock is taken per payload, not per batch, so events of other streams may
  // land in between.
  void emit_each(const std::string& event, const std::vector<std::string>& payloads,
                 const std::optional<std::string>& stream_id) override {
    for (const std::string& payload : payloads) record({event, payload, stream_id});
  }
  // Returns a copy made under the lock. Callers that need begin() and end() must keep one copy in
  // a local, since two calls would give iterators into different vectors.
  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  void record(Event event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::mutex mutex_;
  std::vector<Event> events_;
};

// Takes the payload as finished JSON text, so a string needs its own quotes: the piece Hel is
// written token("\"Hel\"").
Event token(const std::string& json_text, std::optional<std::string> id = std::nullopt) {
  return {"stream-token", json_text, std::move(id)};
}
Event complete(std::optional<std::string> id = std::nullopt) { return {"stream-complete", "null", std::move(id)}; }

std::string openai_line(const std::string& content) {
  return "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + content + "\"}}]}\n\n";
}
std::string anthropic_line(const std::string& text) {
  return "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":"
         "\"text_delta\",\"text\":\"" + text + "\"}}\n\n";
}
// Unlike the two helpers above, this yields a bare JSON object without event framing. Callers add
// the "[", ",\r\n" and "]" that make the answer one streamed array.
std::string gemini_element(const std::string& text) {
  return "{\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"" + text + "\"}],\"role\":\"model\"}}]}";
}

// Mixes a system message, plain string contents and a list of parts with an inline image, so the
// request bodies have to deal with each of these shapes.
const char* const kConversation =
    R"([{"role":"system","content":"Be brief."},{"role":"user","content":"Hi"},{"role":"assistant","content":"Hello"},)"
    R"({"role":"user","content":[{"type":"text","text":"And this?"},{"type":"image_url","image_url":{"url":"data:image/png;base64,QUJD"}}]}])";

std::vector<Message> conversation() {
  std::vector<Message> messages;
  for (const auto& item : nlohmann::json::parse(kConversation)) messages.push_back({item["role"].get<std::string>(), item["content"]});
  return messages;
}

class StreamChat : public ::testing::Test {
 protected:
  // All endpoints share the fake server's origin, so a test tells providers apart by request path
  // alone. Keys are stored as "key-" plus the id, which lets a header show whose key was used.
  StreamChat() {
    services.http = net::make_curl_transport();
    services.credentials = store;
    auto& e = services.endpoints;
    e.openai = e.groq = e.deepseek = e.perplexity = e.openrouter = e.anthropic = e.gemini = e.local_model_server =
        fake.origin();
    // Tests rely on the gaps here: deepseek has no key, and "anthropic" and "google" have no entry
    // of their own because they are expected to use the keys of claude and gemini.
    for (const char* id : {"openai", "groq", "openrouter", "claude", "gemini", "custom:7f3a"})
      store->set(id, std::string("key-") + id);
  }

  ChatRequest chat(std::string provider, std::optional<std::string> base_url = std::nullopt) {
    return {conversation(), "model-x", std::move(provider), std::move(base_url)};
  }

  // The answer ("null" or "!" + the error text), as the command gives it.
  std::string run(const ChatRequest& request, std::optional<std::string> stream_id = std::nullopt) {
    // A failure here returns before the sink is handed to anything, which is why errors found
    // during preparation cannot leave an event behind.
    auto prepared = prepare_stream(services, request);
    if (!prepared) return "!" + prepared.error();
    auto done = forward_stream(*services.http, std::move(*prepared), {sink, std::move(stream_id)});
    return done ? "null" : "!" + done.error();
  }

  // Declared first so that it is built before the other members and destroyed after them. The
  // constructor body already needs its origin.
  FakeProvider fake;
  // Shared with services.credentials, so removing a key through this pointer in the middle of a
  // test changes what the next request finds.
  std::shared_ptr<credentials::MemoryCredentialStore> store = std::make_shared<credentials::MemoryCredentialStore>();
  Services services;
  RecordingSink sink;
};

// The openai case passes a base URL that must have no effect, while the custom provider must use
// its own, with the trailing slash of /own/v1/ not doubled in the path. The anthropic and google
// rows expect the same path, key and body as claude and gemini.
TEST_F(StreamChat, EachProviderGetsItsOwnRequest) {
  const std::string openai_body = body_text(openai_stream_body(conversation(), "model-x"));
  const struct {
    std::string provider;
    std::optional<std::string> base_url;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type
    // Empty means that no key is expected in the query string. The check reads a missing parameter
    // as empty too.
    std::string key_param;
    std::string body;
  } cases[] = {
      {"openai", fake.url("/ignored"), "/v1/chat/completions", {{"authorization", "Bearer key-openai"}}, "", openai_body},
      {"groq", std::nullopt, "/openai/v1/chat/completions", {{"authorization", "Bearer key-groq"}}, "", openai_body},
      {"openrouter", std::nullopt, "/api/v1/chat/completions", {{"authorization", "Bearer key-openrouter"}}, "", openai_body},
      {"custom:7f3a", fake.url("/own/v1/"), "/own/v1/chat/completions", {{"authorization", "Bearer key-custom:7f3a"}}, "",
       openai_body},
      {"claude", std::nullopt, "/v1/messages", {{"x-api-key", "key-claude"}, {"anthropic-version", "2023-06-01"}}, "",
       body_text(anthropic_stream_body(conversation(), "model-x"))},
      {"anthropic", std::nullopt, "/v1/messages", {{"x-api-key", "key-claude"}, {"anthropic-version", "2023-06-01"}}, "",
       body_text(anthropic_stream_body(conversation(), "model-x"))},
      {"gemini", std::nullopt, "/v1beta/models/model-x:streamGenerateContent", {}, "key-gemini",
       body_text(gemini_stream_body(conversation()))},
      {"google", std::nullopt, "/v1beta/models/model-x:streamGenerateContent", {}, "key-gemini",
       body_text(gemini_stream_body(conversation()))},
  };
  for (const auto& c : cases) {
    // An empty 200 answer is enough: the stream ends normally with "null", and what matters here
    // is the request that was recorded.
    fake.on("POST", c.path, FakeAnswer::text(200, "", "text/event-stream"));
    // Must be an ASSERT: if the run failed without sending anything, back() would read the
    // previous case's request, or an empty list in the first case.
    ASSERT_EQ(run(chat(c.provider, c.base_url)), "null") << c.provider;
    const auto sent = fake.requests().back();
    EXPECT_EQ(sent.path, c.path) << c.provider;
    EXPECT_EQ(sent.header("content-type"), "application/json") << c.provider;
    for (const auto& [name, value] : c.headers) EXPECT_EQ(sent.header(name), value) << c.provider << " " << name;
    // Checks absence as well as presence, so a key sent in another provider's header fails. No
    // case lists x-goog-api-key, so it must never appear; the Gemini key is expected in the query
    // instead.
    for (const char* name : {"authorization", "x-api-key", "x-goog-api-key"}) {
      bool expected = std::any_of(c.headers.begin(), c.headers.end(), [&](const auto& h) { return h.first == name; });
      EXPECT_EQ(sent.has_header(name), expected) << c.provider << " " << name;
    }
    EXPECT_EQ(sent.param("key").value_or(""), c.key_param) << c.provider;
    EXPECT_EQ(sent.body, c.body) << c.provider;
  }
}

// The three wire formats must give identical events: "Hel", "lo é", an empty piece, then
// completion. The openai chunks split an event before its blank line and send content after
// [DONE], which must not show up. The Gemini chunks put the comma at the start of the next chunk,
// and Claude's message_start must yield no piece.
TEST_F(StreamChat, PiecesArriveInOrderThenOneCompletion) {
  const struct {
    std::string provider;
    std::string path;
    std::vector<std::string> chunks;
  } cases[] = {
      {"openai", "/v1/chat/completions",
       {openai_line("Hel"), openai_line("lo \\u00e9") + "data: {\"choices\":[{\"delta\":{\"content\":\"\"}}]}\n",
        "\ndata: [DONE]\n\n", openai_line("ignored")}},
      {"claude", "/v1/messages",
       {"event: message_start\ndata: {\"type\":\"message_start\"}\n\n" + anthropic_line("Hel"),
        anthropic_line("lo \\u00e9") + anthropic_line(""), "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n"}},
      {"gemini", "/v1beta/models/model-x:streamGenerateContent",
       {"[" + gemini_element("Hel"), ",\r\n" + gemini_element("lo \\u00e9"), ",\r\n" + gemini_element("") + "]"}},
  };
  for (const auto& c : cases) {
    fake.on("POST", c.path, FakeAnswer::pieces(200, c.chunks));
    // The sink is shared by all cases, so remember where this one starts and compare just what was
    // added.
    std::size_t before = sink.events().size();
    ASSERT_EQ(run(chat(c.provider)), "null") << c.provider;
    auto events = sink.events();
    EXPECT_EQ(std::vector<Event>(events.begin() + before, events.end()),
              (std::vector<Event>{token("\"Hel\""), token("\"lo é\""), token("\"\""), complete()}))
        << c.provider;
  }
}

// Each piece reaches the page as the JSON string nlohmann would write: every ASCII byte, text
// beyond ASCII, and bytes that are not UTF-8 (replaced).
TEST(StreamEventsPayloads, EachPieceIsWrittenAsNlohmannWritesIt) {
  // The last entry needs an explicit length, because a plain literal would stop at the NUL. In
  // "bad \xFF\xC3", \xFF can never occur in UTF-8 and \xC3 opens a sequence that is never
  // finished, while \xE2\x80\xA8 is valid and must survive.
  std::vector<std::string> pieces = {"", "plain", "\"q\"\\/", "a\nb\r\t\b\f", "\x7F", "ö€😀", "\xE2\x80\xA8",
                                     "bad \xFF\xC3", std::string("nul\0in", 6)};
  std::string every_ascii;
  // Each ASCII byte is tried alone, then all 128 together in one string, so that escapes are also
  // checked next to other characters.
  for (int byte = 0; byte < 0x80; ++byte) {
    pieces.push_back(std::string(1, static_cast<char>(byte)));
    every_ascii += static_cast<char>(byte);
  }
  pieces.push_back(every_ascii);
  RecordingSink sink;
  StreamEvents{sink, std::string("s-1")}.tokens(pieces);
  std::vector<Event> expected;
  // The replace handler matters: with nlohmann's default strict handler, dump would throw on the
  // piece that is not UTF-8. The third argument, false, leaves text beyond ASCII unescaped.
  for (const std::string& piece : pieces)
    expected.push_back(token(nlohmann::json(piece).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "s-1"));
  EXPECT_EQ(sink.events(), expected);
}

TEST_F(StreamChat, DoneEndsTheStreamWithoutReadingTheRest) {
  auto never = fake.gate();  // opens only when the server stops
  FakeAnswer answer = FakeAnswer::pieces(200, {openai_line("a") + "data: [DONE]\n\n"});
  // This chunk waits behind the gate while the test runs, so a reader that kept going after [DONE]
  // would hang here instead of returning "null".
  answer.body.push_back(FakeChunk{openai_line("late"), {}, never});
  fake.on("POST", "/v1/chat/completions", answer);
  EXPECT_EQ(run(chat("openai"), "s1"), "null");
  EXPECT_EQ(sink.events(), (std::vector<Event>{token("\"a\"", "s1"), complete("s1")}));
}

// The first three cases are HTTP errors whose body is quoted in the message, with an invalid byte
// replaced by U+FFFD (\xEF\xBF\xBD) and an empty body leaving nothing after the colon. The others
// need no answer from the fake server. "Claude" with a capital shows that ids are matched by case.
TEST_F(StreamChat, FailuresBeforeTheStreamSendNoEvent) {
  fake.on("POST", "/v1/chat/completions", FakeAnswer::text(401, "{\"error\":\"bad key\"}"));
  fake.on("POST", "/v1/messages", FakeAnswer::text(429, "slow down \xff"));
  fake.on("POST", "/v1beta/models/model-x:streamGenerateContent", FakeAnswer::text(400, ""));
  const struct {
    ChatRequest request;
    std::string answer;
  } cases[] = {
      {chat("openai"), "!Provider request failed (401 Unauthorized): {\"error\":\"bad key\"}"},
      {chat("claude"), "!Provider request failed (429 Too Many Requests): slow down \xEF\xBF\xBD"},
      {chat("google"), "!Provider request failed (400 Bad Request): "},
      {chat("ollama"), "!Ollama/Local requests should be handled by the frontend directly."},
      {chat("local"), "!Ollama/Local requests should be handled by the frontend directly."},
      {chat("custom:gone"), "!This provider is no longer configured."},
      {chat("custom:7f3a", "http://example.com/v1"), "!Use HTTPS, or HTTP only for a local loopback server."},
      {chat("deepseek"), "!Please set the deepseek API key in settings."},
      {chat("Claude"), "!This provider is no longer configured."},
      {chat("custom:7f3a", "http://127.0.0.1:1/v1"),
       "!error sending request for url (http://127.0.0.1:1/v1/chat/completions): could not connect to the server"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.request), c.answer) << c.request.provider_id;
  // Has to follow the loop, because the claude case above needs the key to get as far as its 429.
  // The message names claude although anthropic was asked for, since that is the entry the key is
  // read from.
  store->remove("claude");
  EXPECT_EQ(run(chat("anthropic")), "!Please set the claude API key in settings.");
  // One check covers all the runs above, as they share the fixture's sink.
  EXPECT_TRUE(sink.events().empty());
}

// Errors reported by the provider are passed on as their full JSON, after the provider id for the
// OpenAI-style services and after "Claude" or "Gemini" for the other two.
TEST_F(StreamChat, ErrorsInsideTheStreamKeepThePiecesAndSendNoCompletion) {
  // The answers that use this body are cut 10 bytes into the second event, after `data: {"ch`. The
  // first event has arrived whole and must be delivered; the fragment must not become a piece.
  const std::string cut_body = openai_line("kept") + openai_line("never whole");
  const struct {
    std::string provider;
    std::string path;
    FakeAnswer answer;
    std::string error;
  } cases[] = {
      {"openrouter", "/api/v1/chat/completions",
       FakeAnswer::pieces(200, {openai_line("kept"), "data: {\"error\":{\"message\":\"Provider returned error\",\"code\":502}}\n\n"}),
       "!openrouter Error: {\"error\":{\"message\":\"Provider returned error\",\"code\":502}}"},
      {"claude", "/v1/messages",
       FakeAnswer::pieces(200, {anthropic_line("kept"), "event: error\ndata: {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\"}}\n\n"}),
       "!Claude Error: {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\"}}"},
      {"gemini", "/v1beta/models/model-x:streamGenerateContent",
       FakeAnswer::pieces(200, {"[" + gemini_element("kept"), ",{\"error\":{\"code\":500,\"status\":\"INTERNAL\"}}]"}),
       "!Gemini Error: {\"error\":{\"code\":500,\"status\":\"INTERNAL\"}}"},
      {"openai", "/v1/chat/completions", FakeAnswer::cut_off(200, cut_body, openai_line("kept").size() + 10),
       "!openai Error: error reading response body: the connection closed before the whole answer arrived"},
      {"groq", "/openai/v1/chat/completions", FakeAnswer::cut_off(200, cut_body, openai_line("kept").size() + 10, true),
       "!groq Error: error reading response body: the connection closed before the whole answer arrived"},
  };
  for (const auto& c : cases) {
    fake.on("POST", c.path, c.answer);
    std::size_t before = sink.events().size();
    EXPECT_EQ(run(chat(c.provider)), c.error) << c.provider;
    auto events = sink.events();
    // A list with exactly one token proves two things: the piece before the error was kept, and no
    // stream-complete followed it.
    EXPECT_EQ(std::vector<Event>(events.begin() + before, events.end()), std::vector<Event>{token("\"kept\"")})
        << c.provider;
  }
}

TEST_F(StreamChat, ConcurrentStreamsCarryTheirOwnStreamId) {
  constexpr int kStreams = 10;
  constexpr int kPieces = 20;
  // Each answer is made from the request's model ("m3" answers "3:0" … "3:19").
  fake.on("POST", "/v1/chat/completions", [](const testing::RecordedRequest& request) {
    std::string model = nlohmann::json::parse(request.body)["model"];
    std::vector<std::string> chunks;
    // substr(1) drops the "m", so the text of a piece names the stream it belongs to and a mix-up
    // shows in the payload as well as in the id.
    for (int i = 0; i < kPieces; ++i) chunks.push_back(openai_line(model.substr(1) + ":" + std::to_string(i)));
    chunks.push_back("data: [DONE]\n\n");
    return FakeAnswer::pieces(200, chunks);
  });
  // Sized before the threads start, so each thread writes its own element and nothing is
  // reallocated. That is why no lock is needed.
  std::vector<std::string> answers(kStreams);
  std::vector<std::thread> streams;
  for (int s = 0; s < kStreams; ++s) {
    // s is captured by value because the loop changes it while the threads run; the rest is
    // captured by reference and outlives them thanks to the join below.
    streams.emplace_back([&, s] {
      ChatRequest request = chat("openai");
      request.model = "m" + std::to_string(s);
      answers[s] = run(request, "stream-" + std::to_string(s));
    });
  }
  for (auto& stream : streams) stream.join();

  const auto events = sink.events();
  // 10 streams of 20 pieces plus a completion make 210 events. The total is needed because the
  // filter below would silently skip an event with a missing or unknown id.
  ASSERT_EQ(events.size(), std::size_t(kStreams * (kPieces + 1)));
  for (int s = 0; s < kStreams; ++s) {
    EXPECT_EQ(answers[s], "null");
    const std::string id = "stream-" + std::to_string(s);
    // Filtering keeps the order within one stream and ignores how streams interleave, which is up
    // to thread timing.
    std::vector<Event> own, expected;
    for (const Event& event : events)
      if (event.stream_id == id) own.push_back(event);
    for (int i = 0; i < kPieces; ++i) expected.push_back(token("\"" + std::to_string(s) + ":" + std::to_string(i) + "\"", id));
    expected.push_back(complete(id));
    EXPECT_EQ(own, expected) << id;
  }
}

// Messages and target may each be given as an object or as an array of fields in order, so
// ["user","hi"] is a valid message. Unknown fields such as extra and modelId are ignored. With
// {"baseUrl":3} the wrong type is expected to be reported, not the missing providerId.
TEST_F(StreamChat, TheCommandReadsItsArgumentsThenStreamsWithItsStreamId) {
  fake.on("POST", "/v1/chat/completions", FakeAnswer::pieces(200, {openai_line("hi"), "data: [DONE]\n\n"}));
  // The command context takes a shared sink, so this test records into its own and leaves the
  // fixture's untouched.
  auto events = std::make_shared<RecordingSink>();
  auto call = [&](const char* arguments) {
    platform::Payload payload;
    payload.json = nlohmann::json::parse(arguments);
    CommandContext context{events, services};
    auto answer = with_args(&stream_text)(CommandArgs("stream_text", payload), context);
    return answer ? *answer : "!" + answer.error();
  };
  const std::string prefix = "!invalid args `";
  const struct {
    const char* arguments;
    std::string answer;
  } cases[] = {
      {R"({"messages":[{"content":"x"}],"model":"m","target":{"providerId":"openai"}})",
       prefix + "messages` for command `stream_text`: missing field `role`"},
      {R"({"messages":[{"role":"user"}],"model":"m","target":{"providerId":"openai"}})",
       prefix + "messages` for command `stream_text`: missing field `content`"},
      {R"({"messages":[{"role":1,"content":2}],"model":"m","target":{"providerId":"openai"}})",
       prefix + "messages` for command `stream_text`: invalid type: integer `1`, expected a string"},
      {R"({"messages":[["user"]],"model":"m","target":{"providerId":"openai"}})",
       prefix + "messages` for command `stream_text`: invalid length 1, expected struct Message with 2 elements"},
      {R"({"messages":[["user","a","b"]],"model":"m","target":{"providerId":"openai"}})",
       prefix + "messages` for command `stream_text`: invalid length 3, expected fewer elements in array"},
      {R"({"messages":[],"model":"m","target":{"baseUrl":3}})",
       prefix + "target` for command `stream_text`: invalid type: integer `3`, expected a string"},
      {R"({"messages":[],"model":"m","target":["openai"]})",
       prefix + "target` for command `stream_text`: invalid length 1, expected struct ProviderTarget with 2 elements"},
      {R"({"messages":[],"model":"m","target":{}})", prefix + "target` for command `stream_text`: missing field `providerId`"},
      {R"({"messages":[],"model":"m","target":{"providerId":"openai"},"streamId":7})",
       prefix + "streamId` for command `stream_text`: invalid type: integer `7`, expected a string"},
      {R"({"messages":[["user","hi"]],"model":"m","target":["openai",null],"streamId":"node-1"})", "null"},
      {R"({"messages":[{"role":"user","content":null,"extra":1}],"model":"m","target":{"providerId":"openai","modelId":"x"}})",
       "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.arguments), c.answer) << c.arguments;
  // The two valid calls come last in the table and in this order: first with an id, then without.
  // Any event from a rejected call would break this exact list.
  EXPECT_EQ(events->events(),
            (std::vector<Event>{token("\"hi\"", "node-1"), complete("node-1"), token("\"hi\""), complete()}));
  // back() is the request of the final case. Its null content is kept, extra is gone, and the keys
  // are in alphabetical order because nlohmann's default object type sorts them.
  EXPECT_EQ(fake.requests().back().body,
            R"({"messages":[{"content":null,"role":"user"}],"model":"m","stream":true})");
}

}  // namespace
}  // namespace zirvanta::conversation
