// The poll of a video job over a scripted transport: a wait before each status request, at most
// the limit of requests, and nothing after the last one.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "media/video.hpp"

using namespace zirvanta;
using namespace zirvanta::media;

namespace {

// One log for the waits and the requests, in the order they happen.
struct Log {
  std::vector<std::string> lines;
};

// Hands out the queued answers in order and then repeats `last` without end, so a row can describe
// a job that never finishes. The log is held by reference and must outlive the transport.
class ScriptedTransport : public net::HttpTransport {
 public:
  struct Answer {
    long status = 200;
    std::string body;
    std::string error;  // not empty: the send fails with it
  };
  ScriptedTransport(Log& log, std::deque<Answer> answers, Answer last) : log_(log), answers_(std::move(answers)), last_(std::move(last)) {}

  Result<long> send(const net::HttpRequest& request, const net::ResponseHandler& handler) override {
    // Logged before the answer is chosen, so a send that fails still counts as a request.
    log_.lines.push_back(request.method + " " + request.url);
    Answer answer = last_;
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    }
    // Returns before either handler is called, as for a connection that never gave a response.
    if (!answer.error.empty()) return Error{answer.error};
    if (handler.on_head) handler.on_head({answer.status, "", std::nullopt});
    if (handler.on_body) handler.on_body(answer.body);
    return answer.status;
  }

 private:
  Log& log_;
  std::deque<Answer> answers_;
  Answer last_;
};

// Never really waits: it records the duration and returns at once, so sixty polls take no time. A
// false return stands for a wait cut short.
class LoggingSleeper : public Sleeper {
 public:
  explicit LoggingSleeper(Log& log, int interrupt_at = -1) : log_(log), interrupt_at_(interrupt_at) {}
  bool sleep_for(std::chrono::milliseconds duration) override {
    log_.lines.push_back("sleep " + std::to_string(duration.count()));
    // The count is raised first, so `interrupt_at` is counted from 1 and the default of -1 never
    // matches.
    return ++sleeps_ != interrupt_at_;
  }

 private:
  Log& log_;
  int interrupt_at_;
  int sleeps_ = 0;
};

// "sleep 5000", "GET <url>" repeated `times` times.
std::vector<std::string> polls(int times, const std::string& url) {
  std::vector<std::string> lines;
  for (int i = 0; i < times; ++i) {
    lines.push_back("sleep 5000");
    lines.push_back("GET " + url);
  }
  return lines;
}

// Only the URL is set. The method stays at the request's default, which the log shows as GET.
Poll poll_of(const std::string& url, int limit, std::string timeout_text, Verdict (*judge)(const nlohmann::json&)) {
  Poll poll{{}, limit, std::move(timeout_text), judge};
  poll.status_request.url = url;
  return poll;
}

std::string outcome(const Result<std::string>& result) { return result ? "ok: " + *result : "error: " + result.error(); }

}  // namespace

TEST(VideoPoll, WaitsBeforeEachRequestAndStopsAtTheLimit) {
  const std::string url = "http://127.0.0.1:9/v1/videos/v1";
  struct Case {
    std::string name;
    std::deque<ScriptedTransport::Answer> answers;
    ScriptedTransport::Answer last;
    int limit;
    int requests;
    std::string outcome;
  };
  const ScriptedTransport::Answer queued{200, R"({"status":"queued"})", ""};
  // In "done at the third" a queued job and an undecodable body each cost one poll before `last`
  // answers the third. In "done on the last allowed" 23 queued answers plus `last` make 24, and
  // the job's own error wins over the timeout. At five seconds a wait, a limit of 60 gives up
  // after five minutes and one of 24 after two.
  const Case cases[] = {
      {"done at once", {}, {200, R"({"status":"completed","video":{"url":"u"}})", ""}, 60, 1, "ok: u"},
      {"done at the third", {queued, {200, "not json", ""}}, {200, R"({"status":"completed","video":{"url":"u"}})", ""}, 60, 3, "ok: u"},
      {"never done, OpenAI's limit", {}, queued, kOpenAiVideoPollLimit, 60, "error: Video generation timed out"},
      {"never done, Veo's limit", {}, queued, kVeoPollLimit, 24, "error: Video generation timed out"},
      {"done on the last allowed", std::deque<ScriptedTransport::Answer>(23, queued), {200, R"({"status":"failed"})", ""}, 24, 24,
       "error: Sora generation failed."},
      {"never JSON", {}, {200, "<html>", ""}, 24, 24, "error: Video generation timed out"},
      {"any status is judged", {}, {404, R"({"status":"completed","video":{"url":"x"}})", ""}, 60, 1, "ok: x"},
      {"error status keeps polling", {{500, R"({"error":"boom"})", ""}}, {200, R"({"status":"completed"})", ""}, 60, 2, "ok: "},
      {"a send failure ends it", {queued}, {0, "", "Connection refused"}, 60, 2, "error: Connection refused"},
  };
  for (const Case& c : cases) {
    Log log;
    ScriptedTransport transport(log, c.answers, c.last);
    LoggingSleeper sleeper(log);
    Poll poll = poll_of(url, c.limit, "Video generation timed out", &judge_openai_job);
    EXPECT_EQ(outcome(poll_until_done(transport, sleeper, poll)), c.outcome) << c.name;
    // Compares the whole sequence, so it also proves that a wait comes before the first request
    // and that none follows the last.
    EXPECT_EQ(log.lines, polls(c.requests, url)) << c.name;
  }
}

TEST(VideoPoll, AWaitCutShortByTheAppEndingSendsNothingMore) {
  Log log;
  ScriptedTransport transport(log, {}, {200, R"({"done":false})", ""});
  // The third wait is interrupted, so the log must hold two full rounds and then a lone sleep with
  // no GET after it.
  LoggingSleeper sleeper(log, 3);
  Poll poll = poll_of("http://127.0.0.1:9/v1beta/operations/x", kVeoPollLimit, "Gemini Veo timeout", &judge_veo_operation);
  EXPECT_FALSE(poll_until_done(transport, sleeper, poll).ok());
  std::vector<std::string> expected = polls(2, "http://127.0.0.1:9/v1beta/operations/x");
  expected.push_back("sleep 5000");
  EXPECT_EQ(log.lines, expected);
}
