// generate_image, generate_video and proxy_video against one fake provider on 127.0.0.1 that
// stands in for both OpenAI and Gemini; keys in an in-memory store; waits recorded, never waited.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "credentials/memory_store.hpp"
#include "media/commands.hpp"
#include "support/fake_provider.hpp"

using namespace zirvanta;
using nlohmann::json;
using zirvanta::testing::FakeAnswer;
using zirvanta::testing::FakeProvider;

namespace {

// Writes each wait into the fake's log: it notes how many requests had arrived when it slept.
class LoggingSleeper : public Sleeper {
 public:
  // Holds a reference, so the fake has to outlive the sleeper.
  explicit LoggingSleeper(const FakeProvider& fake) : fake_(fake) {}
  bool sleep_for(std::chrono::milliseconds duration) override {
    std::lock_guard lock(mutex_);
    // A wait taken after the creation request and before the first poll is stored as {1, 5000}.
    // That count is what lets log() put waits and requests into one order.
    sleeps_.push_back({fake_.request_count(), duration.count()});
    // Returns at once, so a run of 60 waits of 5000 ms, five minutes on paper, costs the test no
    // time.
    return true;
  }
  std::vector<std::pair<std::size_t, long long>> sleeps() {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  const FakeProvider& fake_;
  std::mutex mutex_;
  // Number of requests that had arrived, then the length of the wait in milliseconds.
  std::vector<std::pair<std::size_t, long long>> sleeps_;
};

struct Outcome {
  bool ok;
  std::string text;
  // EXPECT_EQ needs this comparison, and the stream operator below lets it print both sides when
  // they differ.
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  return out << (outcome.ok ? "ok " : "error ") << outcome.text;
}

// Image and video commands answer with JSON text, so the expected string is dumped with its
// quotes: ok("u") holds the three characters "u" including them. The proxy answers raw bytes,
// which is why its tests build Outcome{true, ...} directly.
Outcome ok(const std::string& answer) { return {true, json(answer).dump()}; }
Outcome failed(const std::string& text) { return {false, text}; }

class MediaCommands : public ::testing::Test {
 protected:
  // Both providers get the same origin, so tests tell them apart by path and by where the key
  // travels. A test that needs two distinct origins overwrites an endpoint later.
  MediaCommands() {
    services_.http = net::make_curl_transport();
    services_.credentials = store_;
    services_.sleeper = sleeper_;
    services_.endpoints.openai = fake_.origin();
    services_.endpoints.gemini = fake_.origin();
  }

  // Adds to the store or overwrites a key of the same name; keys from earlier calls in the test
  // stay. A failed ASSERT here leaves this helper, not the test that called it.
  void keys(const std::map<std::string, std::string>& stored) {
    for (const auto& [provider, key] : stored) ASSERT_TRUE(store_->set(provider, key).ok());
  }

  // Calls the command body directly, without a dispatcher. The context is built anew from
  // services_ on each call, so a test can swap the store, an endpoint or the transport between two
  // runs. Success text and error text share one field, with ok telling them apart.
  Outcome run(CommandBody body, const std::string& command, json arguments) {
    platform::Payload payload;
    payload.json = std::move(arguments);
    CommandArgs args(command, payload);
    CommandContext context{nullptr, services_};
    Result<std::string> result = body(args, context);
    return result ? Outcome{true, *result} : Outcome{false, result.error()};
  }
  Outcome image(json request) { return run(with_args(&media::generate_image), "generate_image", {{"request", std::move(request)}}); }
  Outcome video(json request) { return run(with_args(&media::generate_video), "generate_video", {{"request", std::move(request)}}); }
  // The default provider "google" puts the address under the Gemini rule, so a test of another
  // rule has to name its provider.
  Outcome proxy(const std::string& url, const std::string& provider = "google") {
    return run(with_args(&media::proxy_video), "proxy_video", {{"url", url}, {"provider", provider}});
  }

  /// The requests ("POST /v1/videos") and the waits ("sleep 5000") in the order they happened.
  std::vector<std::string> log() {
    std::vector<std::string> lines;
    auto sleeps = sleeper_->sleeps();
    auto next_sleep = sleeps.begin();
    auto requests = fake_.requests();
    // Merges two lists by count: waits recorded when i requests had arrived go in front of request
    // i. With waits {1, 5000} and {2, 5000} and the requests POST, GET, GET, the result is POST,
    // sleep 5000, GET, sleep 5000, GET. The loop runs one step past the last request so that waits
    // after it are listed too.
    for (std::size_t i = 0; i <= requests.size(); ++i) {
      for (; next_sleep != sleeps.end() && next_sleep->first == i; ++next_sleep) lines.push_back("sleep " + std::to_string(next_sleep->second));
      if (i < requests.size()) lines.push_back(requests[i].method + " " + requests[i].path);
    }
    return lines;
  }

  // Declared before sleeper_, which is built with a reference to it; members are destroyed in
  // reverse order, so the fake also goes last.
  FakeProvider fake_;
  std::shared_ptr<credentials::MemoryCredentialStore> store_ = std::make_shared<credentials::MemoryCredentialStore>();
  std::shared_ptr<LoggingSleeper> sleeper_ = std::make_shared<LoggingSleeper>(fake_);
  Services services_;
};

// `first`, then `times` waits each followed by a `poll`.
std::vector<std::string> sequence(const std::string& first, int times, const std::string& poll) {
  // The result has 1 + 2 * times lines: four polls give nine, with a wait in front of every poll,
  // the first included.
  std::vector<std::string> lines{first};
  for (int i = 0; i < times; ++i) {
    lines.push_back("sleep 5000");
    lines.push_back(poll);
  }
  return lines;
}

// Passes every request on, keeping a copy of what was asked.
class WatchedTransport : public net::HttpTransport {
 public:
  explicit WatchedTransport(std::shared_ptr<net::HttpTransport> inner) : inner_(std::move(inner)) {}
  Result<long> send(const net::HttpRequest& request, const net::ResponseHandler& handler) override {
    // Copied before the send, so a request whose send fails is recorded as well.
    sent.push_back(request);
    return inner_->send(request, handler);
  }
  std::vector<net::HttpRequest> sent;

 private:
  std::shared_ptr<net::HttpTransport> inner_;
};

// Shared by several tests, so a test that needs image_url or aspect_ratio adds them to its own
// copy.
const json kVeoRequest = {{"prompt", "waves"}, {"model", "veo-2.0-generate-001"}, {"provider", "gemini"}};
const json kSoraRequest = {{"prompt", "waves"}, {"model", "sora-1.0-turbo"}, {"provider", "openai"}};

}  // namespace

// ---- generate_image ----------------------------------------------------------------------------

TEST_F(MediaCommands, ImageRoutesAndTheirRequests) {
  // Three different values, so the key found in a request shows which store entry was read.
  keys({{"gemini", "gk-1"}, {"google", "gg-2"}, {"openai", "ok-3"}});
  fake_.on("POST", "/v1beta/models/gemini-2.5-flash-image:generateContent",
           FakeAnswer::json(200, R"({"candidates":[{"content":{"parts":[{"inlineData":{"mimeType":"image/jpeg","data":"QUJD"}}]}}]})"));
  fake_.on("POST", "/v1/images/generations", FakeAnswer::json(200, R"({"data":[{"b64_json":"WFla"}]})"));
  struct Case {
    std::string provider, model;
    std::string path;
  };
  // For images the provider name is matched exactly and everything else falls through to OpenAI:
  // "Gemini" with a capital, "stability" and the empty name all reach /v1/images/generations with
  // the OpenAI key. Video requests treat unknown names differently and refuse them.
  const Case cases[] = {
      {"gemini", "gemini-2.5-flash-image", "/v1beta/models/gemini-2.5-flash-image:generateContent"},
      {"google", "gemini-2.5-flash-image", "/v1beta/models/gemini-2.5-flash-image:generateContent"},
      {"Gemini", "dall-e-3", "/v1/images/generations"},
      {"stability", "stable-diffusion-xl", "/v1/images/generations"},
      {"", "dall-e-2", "/v1/images/generations"},
  };
  for (const Case& c : cases) {
    // The fake keeps its requests across cases, so the count taken here shows that this case added
    // exactly one, which is then the last in the list.
    const std::size_t before = fake_.request_count();
    // Derived from the expected path; it selects both the expected answer and the way the key has
    // to travel, in the query for Gemini and in a bearer header for OpenAI.
    const bool gemini = c.path.find("v1beta") != std::string::npos;
    EXPECT_EQ(image({{"prompt", "a cat"}, {"model", c.model}, {"provider", c.provider}}),
              ok(gemini ? "data:image/jpeg;base64,QUJD" : "data:image/png;base64,WFla"))
        << c.provider;
    auto requests = fake_.requests();
    ASSERT_EQ(requests.size(), before + 1) << c.provider;
    const auto& sent = requests.back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, c.path);
    EXPECT_EQ(sent.header("content-type"), "application/json");
    if (gemini) {
      EXPECT_EQ(sent.query, "key=gk-1") << "the key stored under gemini, also for google";
      EXPECT_FALSE(sent.has_header("authorization"));
      EXPECT_EQ(sent.body, R"({"contents":[{"parts":[{"text":"a cat"}]}],"generationConfig":{"responseModalities":["IMAGE"]}})");
    } else {
      EXPECT_EQ(sent.query, "");
      EXPECT_EQ(sent.header("authorization"), "Bearer ok-3");
      // nlohmann's default object type sorts its keys and dump() adds no blanks, so the sent body
      // equals its own parse and dump when it is compact and sorted already.
      EXPECT_EQ(sent.body, json::parse(sent.body).dump()) << "compact, keys in order";
      // The quality field belongs to dall-e-3; for dall-e-2 and stable-diffusion-xl it has to be
      // absent.
      EXPECT_EQ(json::parse(sent.body).contains("quality"), c.model == "dall-e-3");
      EXPECT_EQ(json::parse(sent.body)["model"], c.model);
    }
  }
}

TEST_F(MediaCommands, ImageKeysAreReadOnlyUnderTheRoutesId) {
  // The image route for Gemini reads the entry "gemini" alone, so a key stored under "google" does
  // not help even when the provider is "google". The video and proxy commands do fall back to it.
  keys({{"google", "gg-2"}});
  EXPECT_EQ(image({{"prompt", "p"}, {"model", "m"}, {"provider", "google"}}), failed("Please set the gemini API key in settings."));
  EXPECT_EQ(image({{"prompt", "p"}, {"model", "m"}, {"provider", "openai"}}), failed("Please set the openai API key in settings."));
  // An array of four elements is refused while the arguments are read. No gemini key is stored
  // here, yet the error is about the length, so arguments are checked before keys.
  EXPECT_EQ(image(json::array({"p", "m", "gemini", "extra"})),
            failed("invalid args `request` for command `generate_image`: invalid length 4, expected fewer elements in array"));
  EXPECT_EQ(run(with_args(&media::generate_image), "generate_image", json::object()),
            failed("invalid args `request` for command `generate_image`: command generate_image missing required key request"));
  EXPECT_EQ(fake_.request_count(), 0u);
}

TEST_F(MediaCommands, ImageAnswersAndRefusals) {
  keys({{"gemini", "gk-1"}, {"openai", "ok-3"}});
  struct Case {
    const char* provider;
    FakeAnswer answer;
    Outcome outcome;
  };
  // A refused request quotes the provider's body after a prefix, even when that body is empty. The
  // byte FF is not valid UTF-8 and comes out as the replacement character EF BF BD, while the
  // valid pair C3 A9 is kept. Gemini's part is accepted under inlineData and inline_data alike;
  // without a type it counts as image/png, and without data it has an error of its own.
  const Case cases[] = {
      {"openai", FakeAnswer::text(429, ""), failed("OpenAI Error: ")},
      {"openai", FakeAnswer::json(400, R"({"error":{"message":"bad model"}})"), failed(R"(OpenAI Error: {"error":{"message":"bad model"}})")},
      {"openai", FakeAnswer::json(200, R"({"data":[]})"), failed("Failed to extract Base64 JSON")},
      {"openai", FakeAnswer::text(200, "<html>"), failed("error decoding response body: the answer is not valid JSON")},
      {"gemini", FakeAnswer::json(400, R"({"error":{"code":400}})"), failed(R"(Gemini Error: {"error":{"code":400}})")},
      {"gemini", FakeAnswer::text(500, "caf\xC3\xA9 \xFF"), failed("Gemini Error: caf\xC3\xA9 \xEF\xBF\xBD")},
      {"gemini", FakeAnswer::json(200, R"({"promptFeedback":{"blockReason":"SAFETY"}})"), failed("Failed to extract inlineData from Gemini response")},
      {"gemini", FakeAnswer::json(200, R"({"candidates":[{"content":{"parts":[{"inline_data":{"data":"QQ"}}]}}]})"), ok("data:image/png;base64,QQ")},
      {"gemini", FakeAnswer::json(200, R"({"candidates":[{"content":{"parts":[{"inlineData":{}}]}}]})"), failed("No data found")},
  };
  for (const Case& c : cases) {
    // Both routes get the case's answer, replacing the previous one, and the provider decides
    // which of them is asked.
    fake_.on("POST", "/v1/images/generations", c.answer);
    fake_.on("POST", "/v1beta/models/m:generateContent", c.answer);
    EXPECT_EQ(image({{"prompt", "p"}, {"model", "m"}, {"provider", c.provider}}), c.outcome) << c.provider << " " << c.answer.whole_body();
  }
}

TEST_F(MediaCommands, AGeminiPartThatIsNoPictureIsAnError) {
  keys({{"gemini", "gk-1"}});
  // Builds a Gemini answer with one part. A null type leaves mimeType out altogether, while any
  // other JSON value, such as the number 7, is sent as it is.
  auto part = [](const json& mime) {
    json data = {{"data", "QUJD"}};
    if (!mime.is_null()) data["mimeType"] = mime;
    // The brace depth matters: nlohmann reads a list of pairs that start with a string as an
    // object, and one more pair of braces around it makes an array holding that object, as
    // candidates and parts need.
    return FakeAnswer::json(200, json{{"candidates", {{{"content", {{"parts", {{{"inlineData", data}}}}}}}}}}.dump());
  };
  struct Case {
    json mime;
    Outcome outcome;
  };
  // The type is copied into the data URL in front of ";base64,", so a comma or semicolon inside it
  // would change how the URL is read. Accepted are "image/" in any case followed by a plain
  // subtype, including one with "+", and the spelling is kept. A missing type or one that is not a
  // string falls back to image/png, whereas an empty string is an error.
  const Case cases[] = {
      {nullptr, ok("data:image/png;base64,QUJD")},
      {"image/webp", ok("data:image/webp;base64,QUJD")},
      {"IMAGE/PNG", ok("data:IMAGE/PNG;base64,QUJD")},
      {"image/svg+xml", ok("data:image/svg+xml;base64,QUJD")},
      {"text/html", failed(R"(Gemini answered with "text/html" instead of a picture.)")},
      {"application/xhtml+xml", failed(R"(Gemini answered with "application/xhtml+xml" instead of a picture.)")},
      {"", failed(R"(Gemini answered with "" instead of a picture.)")},
      {"image/", failed(R"(Gemini answered with "image/" instead of a picture.)")},
      {"image/png,<b>x</b>", failed(R"(Gemini answered with "image/png,<b>x</b>" instead of a picture.)")},
      {"image/png;charset=x", failed(R"(Gemini answered with "image/png;charset=x" instead of a picture.)")},
      {"imagex/png", failed(R"(Gemini answered with "imagex/png" instead of a picture.)")},
      {7, ok("data:image/png;base64,QUJD")},
  };
  for (const Case& c : cases) {
    fake_.on("POST", "/v1beta/models/m:generateContent", part(c.mime));
    EXPECT_EQ(image({{"prompt", "p"}, {"model", "m"}, {"provider", "gemini"}}), c.outcome) << c.mime.dump();
  }
  // The quoted type is cut: of 300 characters the message keeps 200 and then an ellipsis, so a
  // provider cannot blow up the error text.
  fake_.on("POST", "/v1beta/models/m:generateContent", part(std::string(300, 't')));
  Outcome long_type = image({{"prompt", "p"}, {"model", "m"}, {"provider", "gemini"}});
  EXPECT_EQ(long_type, failed("Gemini answered with \"" + std::string(200, 't') + "…\" instead of a picture."));
}

TEST_F(MediaCommands, NoImageErrorCarriesTheKey) {
  keys({{"gemini", "AIza-secret-1"}, {"openai", "sk-secret-2"}});
  // The fake inside the lambda is destroyed on return and its port is left without a listener, so
  // both providers fail at the connection.
  services_.endpoints.gemini = services_.endpoints.openai = "http://127.0.0.1:" + std::to_string([] {
    FakeProvider gone;
    return gone.port();
  }());
  for (const char* provider : {"gemini", "openai"}) {
    Outcome outcome = image({{"prompt", "p"}, {"model", "m"}, {"provider", provider}});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text.find("secret"), std::string::npos) << outcome.text;
    // The Gemini key travels in the query string, so an error that quoted the request URL would
    // show it. Looking for "key=" catches the parameter even if its value were masked.
    EXPECT_EQ(outcome.text.find("key="), std::string::npos) << outcome.text;
  }
  keys({{"gemini", "AIza\r\nX-Injected: 1"}, {"openai", "sk\nx"}});
  // Back to a listening fake, so that the count of zero below comes from the refusal of the key
  // and not from an unreachable port.
  services_.endpoints.gemini = services_.endpoints.openai = fake_.origin();
  for (const char* provider : {"gemini", "openai"}) {
    Outcome outcome = image({{"prompt", "p"}, {"model", "m"}, {"provider", provider}});
    EXPECT_FALSE(outcome.ok) << provider;
    EXPECT_EQ(outcome.text.find("Injected"), std::string::npos) << outcome.text;
  }
  EXPECT_EQ(fake_.request_count(), 0u) << "a key holding a line break is never sent";
}

// ---- generate_video ----------------------------------------------------------------------------

TEST_F(MediaCommands, SoraJobIsCreatedThenPolledAfterEachWait) {
  keys({{"openai", "ok-3"}});
  fake_.on("POST", "/v1/videos", FakeAnswer::json(200, R"({"id":"video_1","status":"queued"})"));
  // Neither an unreadable body nor a 500 ends the polling; each uses up one poll and the next one
  // follows after another wait. The fourth answer completes the job, hence four waits and four
  // GETs.
  fake_.on_sequence("GET", "/v1/videos/video_1",
                    {FakeAnswer::json(200, R"({"status":"queued"})"), FakeAnswer::text(200, "not json"),
                     FakeAnswer::json(500, R"({"status":"in_progress"})"),
                     FakeAnswer::json(200, R"({"status":"completed","video":{"url":"https://cdn.example/v.mp4"}})")});
  json request = kSoraRequest;
  request["image_url"] = "data:image/png;base64,QUJD";
  request["aspect_ratio"] = "16:9";
  EXPECT_EQ(video(request), ok("https://cdn.example/v.mp4"));
  EXPECT_EQ(log(), sequence("POST /v1/videos", 4, "GET /v1/videos/video_1"));
  auto requests = fake_.requests();
  // The ratio "16:9" is translated to the size "1280x720", and the image_url of the request does
  // not appear in the body.
  EXPECT_EQ(requests[0].body, R"({"model":"sora-1.0-turbo","prompt":"waves","size":"1280x720"})");
  for (const auto& sent : requests) EXPECT_EQ(sent.header("authorization"), "Bearer ok-3");
  EXPECT_EQ(requests[1].body, "");
}

TEST_F(MediaCommands, PollsStopAtEachProvidersLimit) {
  keys({{"openai", "ok-3"}, {"gemini", "gk-1"}});
  fake_.on("POST", "/v1/videos", FakeAnswer::json(200, R"({"id":"v"})"));
  fake_.on("GET", "/v1/videos/v", FakeAnswer::json(200, R"({"status":"in_progress"})"));
  // The job never leaves in_progress, so the limit ends it: 60 polls with a 5000 ms wait before
  // each, nominally 300 seconds.
  EXPECT_EQ(video(kSoraRequest), failed("Video generation timed out"));
  EXPECT_EQ(log(), sequence("POST /v1/videos", 60, "GET /v1/videos/v"));

  // Veo gets a fake of its own so that its request count starts at zero. The sleeper still counts
  // the requests of fake_, so log() cannot order this part and the checks below use totals.
  FakeProvider veo;
  services_.endpoints.gemini = veo.origin();
  veo.on("POST", "/v1beta/models/veo-2.0-generate-001:predictLongRunning", FakeAnswer::json(200, R"({"name":"operations/op1"})"));
  veo.on("GET", "/v1beta/operations/op1", FakeAnswer::json(200, R"({"name":"operations/op1","done":false})"));
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(video(kVeoRequest), failed("Gemini Veo timeout"));
  ::testing::internal::GetCapturedStdout();
  // One creation and 24 polls, with nominal waits of 24 * 5 = 120 seconds. The sleeper was not
  // reset, so its total still includes the 60 waits of the Sora job.
  EXPECT_EQ(veo.request_count(), 1u + 24u) << "no 25th status request";
  EXPECT_EQ(sleeper_->sleeps().size(), 60u + 24u);
}

TEST_F(MediaCommands, VeoOperationRequestsLogAndResult) {
  keys({{"gemini", "gk-1"}});
  fake_.on("POST", "/v1beta/models/veo-2.0-generate-001:predictLongRunning", FakeAnswer::json(200, R"({"name":"operations/op1"})"));
  // A 404 during polling is passed over just like an unfinished operation, and the third poll
  // delivers the result.
  fake_.on_sequence("GET", "/v1beta/operations/op1",
                    {FakeAnswer::json(200, R"({"done":false})"), FakeAnswer::json(404, R"({"error":{"code":404}})"),
                     FakeAnswer::json(200, R"({"done":true,"response":{"generatedVideos":[{"video":{"uri":"https://g.example/v1:download"}}]}})")});
  json request = kVeoRequest;
  request["image_url"] = "data:image/jpeg;base64,QUJD";
  request["aspect_ratio"] = "16:9";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(video(request), ok("https://g.example/v1:download"));
  // Exactly two lines are printed: the creation answer in full, and on completion the "response"
  // member alone. The failed poll prints nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "✅ Gemini Job Started: {\"name\":\"operations/op1\"}\n"
            "🎉 Job Complete. Response: {\"generatedVideos\":[{\"video\":{\"uri\":\"https://g.example/v1:download\"}}]}\n");
  EXPECT_EQ(log(), sequence("POST /v1beta/models/veo-2.0-generate-001:predictLongRunning", 3, "GET /v1beta/operations/op1"));
  auto requests = fake_.requests();
  // The data URL is split into its type and its payload: "data:image/jpeg;base64,QUJD" gives
  // mimeType "image/jpeg" and bytes "QUJD". The ratio is passed on unchanged, unlike for Sora.
  EXPECT_EQ(requests[0].body,
            R"({"instances":[{"image":{"bytesBase64Encoded":"QUJD","mimeType":"image/jpeg"},"prompt":"waves"}],"parameters":{"aspectRatio":"16:9","sampleCount":1}})");
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  for (const auto& sent : requests) {
    // Creation and polls alike carry the key in the query and in no header.
    EXPECT_EQ(sent.query, "key=gk-1");
    EXPECT_FALSE(sent.has_header("authorization"));
    EXPECT_FALSE(sent.has_header("x-goog-api-key"));
  }
}

TEST_F(MediaCommands, VideoRoutingAndKeysBeforeAnyRequest) {
  struct Case {
    std::map<std::string, std::string> stored;
    std::string provider;
    Outcome outcome;
    std::string key_sent;  // empty: nothing sent
  };
  // "gemini" and "google" are one route here, which reads the entry "gemini" first and "google"
  // second. An entry with an empty value still counts as found, so the job is started with an
  // empty key. Names are matched exactly, and "Gemini", "sora" and the empty name are refused
  // instead of falling through to OpenAI as images do.
  const Case cases[] = {
      {{{"gemini", "gk"}, {"google", "gg"}}, "gemini", ok("u"), "gk"},
      {{{"google", "gg"}}, "gemini", ok("u"), "gg"},
      {{{"google", "gg"}}, "google", ok("u"), "gg"},
      {{{"gemini", ""}}, "google", ok("u"), ""},
      {{{"openai", "ok"}}, "gemini", failed("Please set the Google/Gemini API Key in settings."), ""},
      {{{"gemini", "gk"}}, "openai", failed("Please set the openai API key in settings."), ""},
      {{{"gemini", "gk"}, {"openai", "ok"}}, "Gemini", failed("Provider Gemini not supported for video"), ""},
      {{{"openai", "ok"}}, "sora", failed("Provider sora not supported for video"), ""},
      {{{"openai", "ok"}}, "", failed("Provider  not supported for video"), ""},
  };
  for (const Case& c : cases) {
    // A fresh fake and store for each case, so no key or request of an earlier case is counted.
    FakeProvider veo;
    auto store = std::make_shared<credentials::MemoryCredentialStore>();
    services_.credentials = store;
    services_.endpoints.gemini = services_.endpoints.openai = veo.origin();
    for (const auto& [provider, key] : c.stored) store->set(provider, key);
    veo.on("POST", "/v1beta/models/m:predictLongRunning", FakeAnswer::json(200, R"({"name":"operations/o"})"));
    veo.on("GET", "/v1beta/operations/o", FakeAnswer::json(200, R"({"done":true,"response":{"generatedVideos":[{"video":{"uri":"u"}}]}})"));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(video({{"prompt", "p"}, {"model", "m"}, {"provider", c.provider}}), c.outcome) << c.provider;
    ::testing::internal::GetCapturedStdout();
    auto requests = veo.requests();
    // The outcome decides which checks run, not key_sent: the case with a stored empty key expects
    // two requests, each with an empty key parameter.
    if (c.outcome.ok) {
      // One creation and one poll, since the first status answer is already done.
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[0].param("key"), c.key_sent);
      EXPECT_EQ(requests[1].param("key"), c.key_sent);
    } else {
      EXPECT_EQ(requests.size(), 0u) << c.provider;
    }
  }
}

TEST_F(MediaCommands, VideoJobCreationFailures) {
  keys({{"openai", "ok"}, {"gemini", "gk"}});
  struct Case {
    const char* provider;
    FakeAnswer answer;
    Outcome outcome;
    // The whole of stdout expected for the case; an empty string means that nothing may be
    // printed.
    std::string printed;
  };
  // The order of steps shows in the output. A Gemini answer without a name still prints the
  // started line, because printing comes before the name is looked up, while a body that is not
  // JSON fails earlier and prints nothing. An id that is a number counts as missing.
  const Case cases[] = {
      {"openai", FakeAnswer::json(400, R"({"error":"no"})"), failed(R"(OpenAI Sora Error: {"error":"no"})"), ""},
      {"openai", FakeAnswer::json(200, R"({"object":"video"})"), failed("No Video ID returned"), ""},
      {"openai", FakeAnswer::json(200, R"({"id":7})"), failed("No Video ID returned"), ""},
      {"openai", FakeAnswer::text(200, "<html>"), failed("error decoding response body: the answer is not valid JSON"), ""},
      {"gemini", FakeAnswer::json(403, R"({"error":"denied"})"), failed(R"(Gemini Veo Error: {"error":"denied"})"),
       "❌ Gemini API Error: {\"error\":\"denied\"}\n"},
      {"gemini", FakeAnswer::json(200, R"({"done":false})"), failed("No Operation Name"), "✅ Gemini Job Started: {\"done\":false}\n"},
      {"gemini", FakeAnswer::text(200, "nope"), failed("error decoding response body: the answer is not valid JSON"), ""},
  };
  for (const Case& c : cases) {
    fake_.on("POST", "/v1/videos", c.answer);
    fake_.on("POST", "/v1beta/models/m:predictLongRunning", c.answer);
    const std::size_t before = fake_.request_count();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(video({{"prompt", "p"}, {"model", "m"}, {"provider", c.provider}}), c.outcome);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(fake_.request_count(), before + 1) << "no status request after a failed creation";
  }
  // Covers all cases at once: without a job id not even the first wait is begun.
  EXPECT_TRUE(sleeper_->sleeps().empty());
}

TEST_F(MediaCommands, VeoOutcomesOfAFinishedOperation) {
  keys({{"gemini", "gk"}});
  fake_.on("POST", "/v1beta/models/m:predictLongRunning", FakeAnswer::json(200, R"({"name":"operations/o"})"));
  // The result can also sit under generateVideoResponse.generatedSamples, as in the last case.
  // When no address is found, the error quotes the "response" member; an operation that ended with
  // an error has none, so the text says null and the error's own content is not shown.
  const std::pair<const char*, Outcome> cases[] = {
      {R"({"done":true,"error":{"code":3}})", failed("Video generated but URI not found. Structure: null")},
      {R"({"done":true,"response":{"generateVideoResponse":{"generatedSamples":[]},"generatedVideos":[]}})",
       failed(R"(Video generated but URI not found. Structure: {"generateVideoResponse":{"generatedSamples":[]},"generatedVideos":[]})")},
      {R"({"done":true,"response":{"generateVideoResponse":{"generatedSamples":[{"video":{"uri":"s1"}}]}}})", ok("s1")},
  };
  for (const auto& [answer, outcome] : cases) {
    fake_.on("GET", "/v1beta/operations/o", FakeAnswer::json(200, answer));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(video({{"prompt", "p"}, {"model", "m"}, {"provider", "google"}}), outcome) << answer;
    ::testing::internal::GetCapturedStdout();
  }
}

TEST_F(MediaCommands, VideoErrorsNeverShowTheKey) {
  keys({{"gemini", "AIza-secret-9"}});
  services_.endpoints.gemini = "http://127.0.0.1:" + std::to_string([] {
    FakeProvider gone;
    return gone.port();
  }());
  ::testing::internal::CaptureStdout();
  // The Veo route prints as well as returning errors, so the returned text and the captured output
  // are both searched for the key.
  Outcome outcome = video(kVeoRequest);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text.find("secret"), std::string::npos) << outcome.text;
  EXPECT_EQ(printed.find("secret"), std::string::npos) << printed;
}

// ---- proxy_video -------------------------------------------------------------------------------

TEST_F(MediaCommands, ProxyAnswersTheBytesFetchedWithTheGeminiKey) {
  keys({{"gemini", "gk-1"}, {"google", "gg-2"}});
  // The length is given because the data starts with a zero byte; without it the string would end
  // there and be empty. The test then shows that bytes which are not text arrive unchanged.
  fake_.on("GET", "/v1beta/files/abc:download", FakeAnswer::text(200, std::string("\x00\xff\x0a", 3), "video/mp4"));
  fake_.on("GET", "/empty", FakeAnswer::text(200, "", "video/mp4"));
  EXPECT_EQ(proxy(fake_.url("/v1beta/files/abc:download?alt=media")), (Outcome{true, std::string("\x00\xff\x0a", 3)}));
  // An empty body is a success. No OpenAI key is stored, yet "openai" works because the address
  // lies on the Gemini origin, which gets the Gemini key.
  EXPECT_EQ(proxy(fake_.url("/empty"), "openai"), (Outcome{true, ""}));
  auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  // The address goes out with its own query and nothing added; here the key travels in a header,
  // unlike in the generate commands.
  EXPECT_EQ(requests[0].target, "/v1beta/files/abc:download?alt=media");
  EXPECT_EQ(requests[0].header("x-goog-api-key"), "gk-1");
  EXPECT_FALSE(requests[0].has_header("authorization"));
  EXPECT_EQ(requests[0].body, "");
}

TEST_F(MediaCommands, ProxyKeyFallbacksAndArguments) {
  fake_.on("GET", "/v", FakeAnswer::text(200, "x", "video/mp4"));
  EXPECT_EQ(proxy(fake_.url("/v")), failed("API Key not found"));
  // Goes through run() because the proxy helper always supplies a provider.
  EXPECT_EQ(run(with_args(&media::proxy_video), "proxy_video", {{"url", fake_.url("/v")}}),
            failed("invalid args `provider` for command `proxy_video`: command proxy_video missing required key provider"));
  EXPECT_EQ(fake_.request_count(), 0u);
  keys({{"google", "gg-2"}});
  EXPECT_EQ(proxy(fake_.url("/v")), (Outcome{true, "x"}));
  auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("x-goog-api-key"), "gg-2");

  // An empty stored key goes out as an empty header (the fake's server library drops empty
  // header values, so the request is looked at where it enters the transport).
  keys({{"gemini", ""}});
  auto watched = std::make_shared<WatchedTransport>(services_.http);
  services_.http = watched;
  EXPECT_EQ(proxy(fake_.url("/v")), (Outcome{true, "x"}));
  ASSERT_EQ(watched->sent.size(), 1u);
  // The "google" entry still holds gg-2, but an empty "gemini" entry counts as found and wins over
  // it. The header must be there with an empty value and still be marked as carrying a key.
  ASSERT_EQ(watched->sent[0].headers.size(), 1u);
  EXPECT_EQ(watched->sent[0].headers[0].name, "x-goog-api-key");
  EXPECT_EQ(watched->sent[0].headers[0].value, "");
  EXPECT_TRUE(watched->sent[0].headers[0].carries_key);
  // The watching transport passes its request on, so the fake saw this one too.
  EXPECT_EQ(fake_.request_count(), 2u);
}

TEST_F(MediaCommands, ProxyFailuresEachWithItsText) {
  keys({{"gemini", "gk-1"}});
  fake_.on("GET", "/missing", FakeAnswer::json(404, R"({"error":"gone"})"));
  fake_.on("GET", "/forbidden", FakeAnswer::text(403, "no"));
  fake_.on("GET", "/teapot", FakeAnswer::text(418, "short and stout"));
  // The status arrives before the answer breaks off, so the failure belongs to reading the bytes
  // and not to connecting.
  fake_.on("GET", "/cut", FakeAnswer::cut_off(200, std::string(100000, 'v'), 5000));
  EXPECT_EQ(proxy(fake_.url("/missing")), failed("Download failed: Status 404 Not Found"));
  EXPECT_EQ(proxy(fake_.url("/forbidden")), failed("Download failed: Status 403 Forbidden"));
  Outcome cut = proxy(fake_.url("/cut"));
  EXPECT_FALSE(cut.ok);
  // rfind with position 0 is a prefix test; what follows the prefix is the transport's own wording
  // and is left open.
  EXPECT_EQ(cut.text.rfind("Failed to read bytes: ", 0), 0u) << cut.text;

  keys({{"gemini", "gk\r\nX-Injected: 1"}});
  Outcome refused = proxy(fake_.url("/missing"));
  EXPECT_EQ(refused.text.rfind("Failed to connect: ", 0), 0u) << refused.text;
  EXPECT_EQ(refused.text.find("Injected"), std::string::npos) << refused.text;
  // The three are /missing, /forbidden and /cut; the refused call adds none.
  EXPECT_EQ(fake_.request_count(), 3u) << "the key with a line break was never sent";

  keys({{"gemini", "gk-1"}});
  const std::string closed = [] {
    FakeProvider gone;
    return gone.origin();
  }();
  // The endpoint has to move along with the address, or the call would be refused as a foreign
  // address before any connection is tried.
  services_.endpoints.gemini = closed;
  Outcome unreachable = proxy(closed + "/v");
  EXPECT_EQ(unreachable.text.rfind("Failed to connect: ", 0), 0u) << unreachable.text;
}

TEST_F(MediaCommands, ProxyRedirectsCarryTheKeyOnlyWithinTheGeminiOrigin) {
  keys({{"gemini", "gk-1"}});
  // The same fake under another host name is another origin.
  const std::string other = "http://localhost:" + std::to_string(fake_.port());
  // Four hops in a row: two on the Gemini origin, one on localhost, then back. The key is decided
  // anew for each hop, so it is dropped on the third and present again on the fourth.
  fake_.on("GET", "/v1beta/files/a:download", FakeAnswer::redirect(302, "/v1beta/files/a/blob"));
  fake_.on("GET", "/v1beta/files/a/blob", FakeAnswer::redirect(307, other + "/storage/a.mp4"));
  fake_.on("GET", "/storage/a.mp4", FakeAnswer::redirect(301, fake_.url("/v1beta/files/a/final")));
  fake_.on("GET", "/v1beta/files/a/final", FakeAnswer::text(200, "ok", "video/mp4"));
  EXPECT_EQ(proxy(fake_.url("/v1beta/files/a:download")), (Outcome{true, "ok"}));
  auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].header("x-goog-api-key"), "gk-1");
  EXPECT_EQ(requests[1].header("x-goog-api-key"), "gk-1") << "a same-origin redirect keeps the key";
  // The Host header proves that this hop really went out under the other name, although the same
  // fake answered it.
  EXPECT_EQ(requests[2].header("host"), "localhost:" + std::to_string(fake_.port()));
  EXPECT_FALSE(requests[2].has_header("x-goog-api-key")) << "another origin never sees the key";
  EXPECT_EQ(requests[3].header("x-goog-api-key"), "gk-1");

  fake_.on("GET", "/loop", FakeAnswer::redirect(302, "/loop"));
  fake_.on("GET", "/then-missing", FakeAnswer::redirect(303, "/missing"));
  fake_.on("GET", "/to-https", FakeAnswer::redirect(302, "https://127.0.0.1:" + std::to_string(fake_.port()) + "/x"));
  // A redirect status without a Location cannot be followed, so it is treated as the final answer
  // and reported by its status.
  fake_.on("GET", "/no-location", FakeAnswer::text(302, ""));
  const std::size_t before = fake_.request_count();
  EXPECT_EQ(proxy(fake_.url("/loop")), failed("Failed to connect: more than 10 redirects"));
  // The first request and ten followed redirects make eleven; the eleventh redirect answer ends
  // the call.
  EXPECT_EQ(fake_.request_count(), before + 11);
  EXPECT_EQ(proxy(fake_.url("/then-missing")), failed("Download failed: Status 404 Not Found"));
  EXPECT_EQ(proxy(fake_.url("/to-https")),
            failed("Failed to connect: a redirect led to an address the video may not be fetched from"));
  EXPECT_EQ(proxy(fake_.url("/no-location")), failed("Download failed: Status 302 Found"));
}

namespace {

// A transport that must never be used: the refused addresses send nothing anywhere.
class NoTransport : public net::HttpTransport {
 public:
  Result<long> send(const net::HttpRequest& request, const net::ResponseHandler&) override {
    // Records the address before failing, so a test can tell a refusal made in front of the
    // transport from a send that was tried and failed.
    sent.push_back(request.url);
    return Error{"not sent"};
  }
  std::vector<std::string> sent;
};

}  // namespace

TEST_F(MediaCommands, ProxyRefusesEveryOtherAddressWithoutSendingAnything) {
  keys({{"gemini", "gk-1"}});
  auto nowhere = std::make_shared<NoTransport>();
  services_.http = nowhere;
  // Addresses are compared with the configured endpoint, so the real host name is needed for the
  // lookalikes below; with this transport no request leaves the process.
  services_.endpoints.gemini = "https://generativelanguage.googleapis.com";
  // Each entry would pass some loose comparison: right host with the wrong scheme, the host inside
  // the query, as the start of a longer name, as the user name in front of "@", or behind a
  // backslash that some parsers read as a slash. User information is refused even on the right
  // host, and so are percent-encoded host names, where %2E stands for a dot.
  const char* refused[] = {
      "http://generativelanguage.googleapis.com/v1beta/files/a:download",
      "https://evil.example/v1beta/files/a:download",
      "https://evil.example/?next=https://generativelanguage.googleapis.com/v",
      "https://generativelanguage.googleapis.com.evil.example/v",
      "https://user:pw@generativelanguage.googleapis.com/v",
      "https://generativelanguage.googleapis.com@evil.example/v",
      "https://evil.example\\@generativelanguage.googleapis.com/v",
      "https://generativelanguage%2Egoogleapis.com/v",
      "https://%65vil.example/v",
      "not a url",
  };
  for (const char* url : refused) {
    EXPECT_EQ(proxy(url), failed("The video address is not one on the Gemini API host; nothing was sent.")) << url;
  }
  EXPECT_TRUE(nowhere->sent.empty());
}

TEST_F(MediaCommands, ProxySendsEachKeyOnlyToItsOwnProvidersOriginAndNoneToAnyOther) {
  keys({{"gemini", "gk-1"}, {"openai", "sk-1"}});
  // The same fake under another host name is another origin: OpenAI's here.
  const std::string openai = "http://localhost:" + std::to_string(fake_.port());
  services_.endpoints.openai = openai;
  FakeProvider elsewhere;
  fake_.on("GET", "/v1beta/files/a:download", FakeAnswer::text(200, "veo", "video/mp4"));
  fake_.on("GET", "/v1/videos/v1/content", FakeAnswer::text(200, std::string("so\x00ra", 5), "video/mp4"));
  fake_.on("GET", "/v1/videos/v2/content", FakeAnswer::redirect(302, elsewhere.url("/cdn/v2.mp4")));
  elsewhere.on("GET", "/cdn/v1.mp4", FakeAnswer::text(200, "cdn", "video/mp4"));
  elsewhere.on("GET", "/cdn/v2.mp4", FakeAnswer::text(200, "moved", "video/mp4"));
  elsewhere.on("GET", "/cdn/back", FakeAnswer::redirect(302, openai + "/v1/videos/v1/content"));

  EXPECT_EQ(proxy(fake_.url("/v1beta/files/a:download?alt=media")), (Outcome{true, "veo"}));
  EXPECT_EQ(proxy(openai + "/v1/videos/v1/content", "openai"), (Outcome{true, std::string("so\x00ra", 5)}));
  EXPECT_EQ(proxy(elsewhere.url("/cdn/v1.mp4"), "none"), (Outcome{true, "cdn"}));
  EXPECT_EQ(proxy(openai + "/v1/videos/v2/content", "openai"), (Outcome{true, "moved"}));
  // Starts without a key on the foreign origin and is redirected to the OpenAI one; arriving there
  // must not add the key.
  EXPECT_EQ(proxy(elsewhere.url("/cdn/back"), "none"), (Outcome{true, std::string("so\x00ra", 5)}));
  EXPECT_EQ(proxy(fake_.url("/v1beta/files/a:download?alt=media"), "openai"), (Outcome{true, "veo"}));
  EXPECT_EQ(proxy(openai + "/v1/videos/v1/content", "none"), (Outcome{true, std::string("so\x00ra", 5)}));

  // Seven calls make nine requests, since two of them are redirected. In fake_ the order is Gemini
  // file, v1, v2, v1 reached through /cdn/back, Gemini file again, v1 with "none"; the other three
  // requests landed elsewhere.
  auto mine = fake_.requests();
  auto theirs = elsewhere.requests();
  ASSERT_EQ(mine.size(), 6u);
  ASSERT_EQ(theirs.size(), 3u);
  EXPECT_EQ(mine[0].header("x-goog-api-key"), "gk-1");
  EXPECT_FALSE(mine[0].has_header("authorization"));
  EXPECT_EQ(mine[1].header("authorization"), "Bearer sk-1");
  EXPECT_FALSE(mine[1].has_header("x-goog-api-key"));
  EXPECT_EQ(mine[2].header("authorization"), "Bearer sk-1");
  EXPECT_FALSE(mine[3].has_header("authorization")) << "a video fetched from elsewhere takes no key along";
  EXPECT_EQ(mine[4].header("x-goog-api-key"), "gk-1") << "the Gemini host gets the Gemini key, never the OpenAI one";
  EXPECT_FALSE(mine[4].has_header("authorization"));
  EXPECT_FALSE(mine[5].has_header("authorization")) << "\"none\" sends no key, even to a provider's origin";
  for (const auto& request : theirs) {
    EXPECT_FALSE(request.has_header("authorization")) << request.target;
    EXPECT_FALSE(request.has_header("x-goog-api-key")) << request.target;
  }

  // Swapped in after the requests above were copied; from here on any send would show up in its
  // list.
  auto nowhere = std::make_shared<NoTransport>();
  services_.http = nowhere;
  const std::string not_gemini = "The video address is not one on the Gemini API host; nothing was sent.";
  const std::string not_openai = "The video address is not one on the OpenAI API origin; nothing was sent.";
  const std::string not_any = "The video address is not one a video may be fetched from; nothing was sent.";
  struct Refused {
    std::string url, provider, text;
  };
  // The provider picks the rule and with it the text. "openai" and "none" are matched exactly, and
  // every other value tried here, including "" and "OpenAI", falls under the Gemini rule. Under
  // "none" other addresses can be fetched, but not these: https on the loopback address, ftp, user
  // information in the address, or text that is no URL.
  for (const Refused& c : {
           Refused{openai + "/v1/videos/v1/content", "google", not_gemini},
           Refused{elsewhere.url("/cdn/v1.mp4"), "google", not_gemini},
           Refused{elsewhere.url("/cdn/v1.mp4"), "gemini", not_gemini},
           Refused{elsewhere.url("/cdn/v1.mp4"), "", not_gemini},
           Refused{elsewhere.url("/cdn/v1.mp4"), "OpenAI", not_gemini},
           Refused{elsewhere.url("/cdn/v1.mp4"), "openai", not_openai},
           Refused{"http://user@localhost:" + std::to_string(fake_.port()) + "/v1/videos/v1/content", "openai", not_openai},
           Refused{"https://127.0.0.1:1/v.mp4", "none", not_any},
           Refused{"ftp://127.0.0.1/v.mp4", "none", not_any},
           Refused{"http://user@127.0.0.1:1/v.mp4", "none", not_any},
           Refused{"not a url", "none", not_any},
       }) {
    EXPECT_EQ(proxy(c.url, c.provider), failed(c.text)) << c.url << " for " << c.provider;
  }
  EXPECT_TRUE(nowhere->sent.empty());
  store_->remove("openai");
  // The address is allowed, so the missing key is what stops the call. The Gemini key is still
  // stored and is not used in its place.
  EXPECT_EQ(proxy(openai + "/v1/videos/v1/content", "openai"), failed("API Key not found"));
  EXPECT_TRUE(nowhere->sent.empty());
}
