/*
 * Follows a command from its name and JSON arguments to the answer on its reply channel. A test
 * makes a call tied to a Recorder, hands it to a Dispatcher, and waits on the recorder, since the
 * body may run on another thread. Tests of the program's own commands share one dispatcher with an
 * empty key store; those about threads, services or answer forms build a small table of their own.
 * The argument tests pin the rejection texts word for word, so a changed wording fails here.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "call_recorder.hpp"
#include "command/sleeper.hpp"
#include "conversation/commands.hpp"
#include "conversation/message.hpp"
#include "credentials/commands.hpp"
#include "credentials/memory_store.hpp"
#include "dispatch/dispatch.hpp"
#include "media/commands.hpp"

using namespace zirvanta;
using zirvanta::conversation::json_array_of_messages;
using zirvanta::conversation::Message;
using zirvanta::conversation::ProviderTarget;
using zirvanta::conversation::read_message_list;
using zirvanta::conversation::read_provider_target;
using zirvanta::test_support::make_call;
using zirvanta::test_support::Recorder;

namespace {

// No key is stored, so a command that needs one answers before any request.
const Dispatcher& dispatcher() {
  // Built on first use and kept until the process ends, so the tests going through it share one
  // key store. None may leave a key in it: OptionalArguments expects the gemini key to be unset.
  static const Dispatcher instance{[] {
    Services services;
    services.credentials = std::make_shared<credentials::MemoryCredentialStore>();
    return services;
  }()};
  return instance;
}

// Taking the call by rvalue reference moves nothing by itself, which is why a caller can still
// look into a call that was refused.
bool invoke_handler(platform::CommandCall&& call) { return dispatcher()(std::move(call)); }

const CommandBody* find_command(std::string_view name) { return dispatcher().find(name); }

// Sends one call and blocks until its answer is recorded. When wait() comes back empty, the test
// fails and the outcome becomes "<no answer>", so callers can compare the text without checking
// for a missing value. The count of 1 catches a call that was answered twice.
test_support::Outcome answer(const Dispatcher& dispatcher, const std::string& name, nlohmann::json args) {
  auto recorder = std::make_shared<Recorder>();
  platform::CommandCall call = make_call(name, std::move(args), recorder);
  EXPECT_TRUE(dispatcher(std::move(call))) << name;
  auto outcome = recorder->wait();
  EXPECT_TRUE(outcome.has_value()) << name << " was never answered";
  EXPECT_EQ(recorder->count(), 1u);
  return outcome.value_or(test_support::Outcome{false, "<no answer>"});
}

test_support::Outcome run(const std::string& name, nlohmann::json args) {
  return answer(dispatcher(), name, std::move(args));
}

/// Counts its waits and never waits.
class CountingSleeper : public Sleeper {
 public:
  // Returning true tells the body that the wait ran to its end, so it goes on as after a real one.
  // The total is a plain member without a lock; the tests read it after the answer has been
  // recorded, when the body has finished.
  bool sleep_for(std::chrono::milliseconds duration) override {
    total += duration;
    return true;
  }
  std::chrono::milliseconds total{0};
};

}  // namespace

TEST(CommandTable, EveryCommandNameIsFound) {
  for (const char* name :
       {"stream_text", "proxy_video", "get_api_key", "save_api_key", "generate_title", "generate_image",
        "generate_video", "verify_provider_key", "generate_title_with_target", "list_openai_compatible_models",
        "verify_openai_compatible_provider"}) {
    EXPECT_NE(find_command(name), nullptr) << name;
  }
}

TEST(CommandTable, NamesMatchExactlyOrNotAtAll) {
  // Covers an empty name, changed case, a space at either end, a hyphen for the underscore, and
  // names one letter short or long, so trimming, case folding or prefix matching in the lookup
  // would show up here.
  for (const char* name : {"", "Stream_text", "stream_text ", " stream_text", "stream-text", "STREAM_TEXT",
                           "stream_tex", "get_api_keys", "plugin:event|listen", "generate_titl"}) {
    auto recorder = std::make_shared<Recorder>();
    platform::CommandCall call = make_call(name, nlohmann::json::object(), recorder);
    EXPECT_FALSE(invoke_handler(std::move(call))) << '"' << name << '"';
    // A refused call is left with the caller, still unanswered.
    EXPECT_EQ(call.name, name);
    // The reply must stay open, since a refused call still has to be answered by whoever holds it.
    EXPECT_FALSE(call.reply.answered());
  }
}

TEST(CommandTable, TheProgramCommandsComeInTableOrder) {
  std::vector<std::string> names;
  for (const CommandEntry& entry : program_commands()) names.push_back(entry.name);
  // Cuts off entries after the first eleven, so those may vary. With fewer than eleven, resize
  // pads with empty names and the comparison fails.
  names.resize(11);
  EXPECT_EQ(names, (std::vector<std::string>{"stream_text", "proxy_video", "get_api_key", "save_api_key",
                                             "generate_title", "generate_image", "generate_video",
                                             "verify_provider_key", "generate_title_with_target",
                                             "list_openai_compatible_models", "verify_openai_compatible_provider"}));
}

TEST(CommandTable, OnlyTheVideoDownloadAnswersRawBytes) {
  for (const CommandEntry& entry : program_commands()) {
    // The answer form is part of the table and not of the body's type, so an entry with the wrong
    // one would still compile.
    EXPECT_EQ(entry.answer, entry.name == "proxy_video" ? AnswerForm::bytes : AnswerForm::json) << entry.name;
  }
}

TEST(CommandTable, ABytesAnswerReachesTheChannelAsTheBytesThemselves) {
  // The length is passed because the data starts with a NUL. The 0xff byte is not valid UTF-8, so
  // treating the answer as text on its way would not go unnoticed.
  const std::string bytes("\x00\xff\x0a\x00", 4);
  // Builds the same body with either form, so a difference between the two outcomes can come from
  // the form alone.
  auto answer_with = [&](AnswerForm form) {
    return Dispatcher(Services{}, {{"answer", [&](const CommandArgs&, CommandContext&) -> Result<std::string> { return bytes; }, form}});
  };
  test_support::Outcome raw = answer(answer_with(AnswerForm::bytes), "answer", nlohmann::json::object());
  EXPECT_TRUE(raw.ok);
  EXPECT_TRUE(raw.bytes);
  EXPECT_EQ(raw.text, bytes);
  test_support::Outcome text = answer(answer_with(AnswerForm::json), "answer", nlohmann::json::object());
  EXPECT_FALSE(text.bytes);
  // The json form does not quote or encode what a body returns; the text arrives as it is. A body
  // with a json answer must therefore return finished JSON, as echo below does with dump().
  EXPECT_EQ(text.text, bytes);
}

// generate_image and generate_video both have 14 characters, stream_text and get_api_key both 11,
// so a lookup that went by length alone would mix them up.
TEST(CommandTable, DifferentCommandsOfOneLengthStayApart) {
  EXPECT_NE(find_command("generate_image"), find_command("generate_video"));
  EXPECT_NE(find_command("stream_text"), find_command("get_api_key"));
}

// The arguments are kept as JSON text and parsed when the test runs, which lets a row be printed
// exactly as written.
struct ArgCase {
  const char* command;
  const char* args;
  const char* rejection;
};

void PrintTo(const ArgCase& c, std::ostream* out) { *out << c.command << " " << c.args; }

class ArgumentErrors : public ::testing::TestWithParam<ArgCase> {};

// The rejection is compared whole, including which argument it names. Had a body run, its own
// error text, such as the one about an unset key, would be there instead.
TEST_P(ArgumentErrors, RejectBeforeTheCommandRuns) {
  const ArgCase& c = GetParam();
  test_support::Outcome outcome = run(c.command, nlohmann::json::parse(c.args));
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, c.rejection);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentErrors,
    ::testing::Values(
        ArgCase{"get_api_key", "{}",
                "invalid args `provider` for command `get_api_key`: command get_api_key missing required key provider"},
        ArgCase{"save_api_key", "{}",
                "invalid args `provider` for command `save_api_key`: command save_api_key missing required key provider"},
        ArgCase{"save_api_key", R"({"provider":"openai"})",
                "invalid args `key` for command `save_api_key`: command save_api_key missing required key key"},
        ArgCase{"get_api_key", R"({"provider":5})",
                "invalid args `provider` for command `get_api_key`: invalid type: integer `5`, expected a string"},
        ArgCase{"get_api_key", R"({"provider":null})",
                "invalid args `provider` for command `get_api_key`: invalid type: null, expected a string"},
        ArgCase{"verify_provider_key", R"({"provider":true,"key":"k"})",
                "invalid args `provider` for command `verify_provider_key`: invalid type: boolean `true`, expected a string"},
        ArgCase{"proxy_video", R"({"url":1.5,"provider":"gemini"})",
                "invalid args `url` for command `proxy_video`: invalid type: floating point `1.5`, expected a string"},
        ArgCase{"list_openai_compatible_models", R"({"providerId":"x","baseUrl":3})",
                "invalid args `baseUrl` for command `list_openai_compatible_models`: invalid type: integer `3`, expected a string"},
        ArgCase{"stream_text", R"({"messages":{},"model":"m","target":{}})",
                "invalid args `messages` for command `stream_text`: invalid type: map, expected a sequence"},
        ArgCase{"stream_text", R"({"messages":["hello"],"model":"m","target":{}})",
                "invalid args `messages` for command `stream_text`: invalid type: string \"hello\", expected struct Message"},
        ArgCase{"stream_text", R"({"messages":[],"model":["m"],"target":{}})",
                "invalid args `model` for command `stream_text`: invalid type: sequence, expected a string"},
        ArgCase{"stream_text", R"({"messages":[],"model":"m","target":"openai"})",
                "invalid args `target` for command `stream_text`: invalid type: string \"openai\", expected struct ProviderTarget"},
        ArgCase{"generate_image", R"({"request":null})",
                "invalid args `request` for command `generate_image`: invalid type: null, expected struct ImageGenRequest"},
        ArgCase{"generate_video", "{}",
                "invalid args `request` for command `generate_video`: command generate_video missing required key request"},
        // Record arguments end with their reader's text; the first failing argument decides.
        ArgCase{"stream_text", R"({"messages":[{"role":"user"}],"model":"m","target":{}})",
                "invalid args `messages` for command `stream_text`: missing field `content`"},
        ArgCase{"stream_text", R"({"messages":{},"model":1})",
                "invalid args `messages` for command `stream_text`: invalid type: map, expected a sequence"},
        ArgCase{"stream_text", R"({"messages":[],"model":"m","target":{"modelId":"m"}})",
                "invalid args `target` for command `stream_text`: missing field `providerId`"},
        ArgCase{"stream_text", R"({"messages":[],"model":"m"})",
                "invalid args `target` for command `stream_text`: command stream_text missing required key target"},
        ArgCase{"generate_title_with_target", R"({"prompt":"p","model":"m","target":["openai"]})",
                "invalid args `target` for command `generate_title_with_target`: invalid length 1, expected struct "
                "ProviderTarget with 2 elements"},
        ArgCase{"generate_title_with_target", R"({"prompt":"p","target":{}})",
                "invalid args `model` for command `generate_title_with_target`: command generate_title_with_target "
                "missing required key model"},
        ArgCase{"generate_title", R"({"prompt":"p","model":7})",
                "invalid args `model` for command `generate_title`: invalid type: integer `7`, expected a string"},
        ArgCase{"generate_image", R"({"request":{"model":5}})",
                "invalid args `request` for command `generate_image`: invalid type: integer `5`, expected a string"},
        ArgCase{"generate_image", R"({"request":["p","m","openai","x"]})",
                "invalid args `request` for command `generate_image`: invalid length 4, expected fewer elements in array"},
        ArgCase{"generate_video", R"({"request":["p","m","gemini",null]})",
                "invalid args `request` for command `generate_video`: invalid length 4, expected struct VideoGenRequest "
                "with 5 elements"},
        ArgCase{"generate_video", R"({"request":{"prompt":"p","model":"m"}})",
                "invalid args `request` for command `generate_video`: missing field `provider`"},
        // A provider id holding a control character names no provider, in every command.
        ArgCase{"verify_provider_key", R"({"provider":"openai\u0000","key":"k"})",
                "invalid args `provider` for command `verify_provider_key`: invalid value: string \"openai\\0\", expected a provider id"},
        ArgCase{"list_openai_compatible_models", R"({"providerId":"custom:1\u0000x"})",
                "invalid args `providerId` for command `list_openai_compatible_models`: invalid value: string \"custom:1\\0x\", "
                "expected a provider id"},
        ArgCase{"stream_text", R"({"messages":[],"model":"m","target":{"providerId":"gemini\u0000"}})",
                "invalid args `target` for command `stream_text`: invalid value: string \"gemini\\0\", expected a provider id"},
        ArgCase{"generate_title", R"({"prompt":"p","provider":"claude\t"})",
                "invalid args `provider` for command `generate_title`: invalid value: string \"claude\\t\", expected a provider id"},
        ArgCase{"generate_title_with_target", R"({"prompt":"p","model":"m","target":["openrouter\u001b",null]})",
                "invalid args `target` for command `generate_title_with_target`: invalid value: string \"openrouter\\u{1b}\", "
                "expected a provider id"},
        ArgCase{"generate_image", R"({"request":{"prompt":"p","model":"m","provider":"gemini\u0000"}})",
                "invalid args `request` for command `generate_image`: invalid value: string \"gemini\\0\", expected a provider id"},
        ArgCase{"generate_video", R"({"request":["p","m","google\u0000",null,null]})",
                "invalid args `request` for command `generate_video`: invalid value: string \"google\\0\", expected a provider id"},
        ArgCase{"proxy_video", R"({"url":"https://x","provider":"google\u0000"})",
                "invalid args `provider` for command `proxy_video`: invalid value: string \"google\\0\", expected a provider id"},
        ArgCase{"verify_openai_compatible_provider", R"({"key":"k"})",
                "invalid args `baseUrl` for command `verify_openai_compatible_provider`: command verify_openai_compatible_provider missing required key baseUrl"}));

// The limit counts characters, not bytes: 300 two-byte accents come back as 200 of them, 400
// bytes, plus the ellipsis. In the last row 199 letters leave room for one four-byte character,
// which is kept whole while the second is dropped. Exactly 200 characters get no ellipsis. The 100
// MiB value shows that the length of an answer does not grow with its input.
TEST(ArgumentErrors, AnEchoedValueIsCutAfter200Characters) {
  struct Case {
    std::string value;
    std::string shown;
  } cases[] = {
      {std::string(200, 'x'), std::string(200, 'x')},
      {std::string(201, 'x'), std::string(200, 'x') + "…"},
      {std::string(100u << 20, 'x'), std::string(200, 'x') + "…"},
      {[] {
         std::string accents;
         for (int i = 0; i < 300; ++i) accents += "\xc3\xa9";
         return accents;
       }(),
       [] {
         std::string accents;
         for (int i = 0; i < 200; ++i) accents += "\xc3\xa9";
         return accents + "…";
       }()},
      {std::string(199, 'x') + "\xf0\x9f\x94\x91\xf0\x9f\x94\x91", std::string(199, 'x') + "\xf0\x9f\x94\x91…"},
  };
  for (const Case& c : cases) {
    // A string where a record is expected makes the reader echo it. The messages and model are
    // valid because an earlier failing argument would be reported in place of the target.
    test_support::Outcome outcome = run("stream_text", {{"messages", nlohmann::json::array()}, {"model", "m"}, {"target", c.value}});
    EXPECT_EQ(outcome.text, "invalid args `target` for command `stream_text`: invalid type: string \"" + c.shown +
                                "\", expected struct ProviderTarget")
        << c.value.size();
  }
}

// Arguments cannot be looked up by name in raw bytes, so reading stops at the first one the
// command asks for, here provider.
TEST(ArgumentErrors, BytesPayloadNamesTheFirstKey) {
  auto recorder = std::make_shared<Recorder>();
  platform::CommandCall call = make_call("get_api_key", {}, recorder);
  // The payload is switched to bytes before the call is handed over, since the dispatcher takes
  // the call with its payload from there.
  call.payload.is_bytes = true;
  call.payload.bytes = {1, 2, 3};
  ASSERT_TRUE(invoke_handler(std::move(call)));
  auto outcome = recorder->wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->text,
            "invalid args `provider` for command `get_api_key`: command get_api_key expected a value for key provider "
            "but the IPC call used a bytes payload");
}

// A null is refused for a required string, as the table above has it for get_api_key, but equals
// leaving out an optional one. The failure expected here comes from the body, which proves that
// the arguments were accepted.
TEST(OptionalArguments, AbsentOrNullCountAsNotGiven) {
  // With the optional arguments accepted, the body runs with its default provider, Gemini.
  for (const char* args : {R"({"prompt":"p"})", R"({"prompt":"p","model":null,"provider":null})"}) {
    test_support::Outcome outcome = run("generate_title", nlohmann::json::parse(args));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, "Please set the gemini API key in settings.") << args;
  }
}

namespace {

/// Whether the command's argument record reads from `args` (the body is not run).
template <typename Args>
::testing::AssertionResult reads(const std::string& command, const char* args) {
  platform::Payload payload;
  payload.json = nlohmann::json::parse(args);
  // Goes straight to the record's static read, with no dispatcher between, so no key or network is
  // needed. A refusal's text becomes the assertion's message.
  Result<Args> read = Args::read(CommandArgs(command, payload));
  if (read) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << read.error();
}

}  // namespace

// Several calls use the array form on purpose: a message as a role and content pair, a target as
// id and base URL, and a video request of five items with a null among them. Valid input in that
// form has to read as well as the object form does.
TEST(ArgumentRecords, EveryCommandReadsTheArgumentsThePageSends) {
  using namespace conversation;
  using namespace credentials;
  using namespace media;
  EXPECT_TRUE(reads<StreamTextArgs>(
      "stream_text", R"({"messages":[["user","hi"]],"model":"m","target":{"providerId":"openai","modelId":"m"}})"));
  EXPECT_TRUE(reads<ProxyVideoArgs>("proxy_video", R"({"url":"https://x","provider":"gemini"})"));
  EXPECT_TRUE(reads<GetApiKeyArgs>("get_api_key", R"({"provider":"openai"})"));
  EXPECT_TRUE(reads<SaveApiKeyArgs>("save_api_key", R"({"provider":"openai","key":""})"));
  EXPECT_TRUE(reads<GenerateTitleArgs>("generate_title", R"({"prompt":"p","model":"m","provider":"openai"})"));
  EXPECT_TRUE(reads<GenerateImageArgs>("generate_image", R"({"request":{"prompt":"p","model":"m","provider":"openai"}})"));
  EXPECT_TRUE(reads<GenerateVideoArgs>("generate_video", R"({"request":["p","m","gemini",null,"16:9"]})"));
  EXPECT_TRUE(reads<VerifyProviderKeyArgs>("verify_provider_key", R"({"provider":"groq","key":"k"})"));
  EXPECT_TRUE(reads<GenerateTitleWithTargetArgs>(
      "generate_title_with_target", R"({"prompt":"p","model":"m","target":["custom:1","http://127.0.0.1"]})"));
  EXPECT_TRUE(reads<ListOpenAiCompatibleModelsArgs>("list_openai_compatible_models", R"({"providerId":"custom:1"})"));
  EXPECT_TRUE(reads<VerifyOpenAiCompatibleProviderArgs>("verify_openai_compatible_provider",
                                                        R"({"baseUrl":"http://127.0.0.1","key":"k"})"));
}

namespace {

// A record made for these tests that mixes the three kinds of argument: one with its own reader,
// an optional string, and a nested record.
struct EchoArgs {
  std::vector<Message> messages;
  std::optional<std::string> model;
  ProviderTarget target;
  static Result<EchoArgs> read(const CommandArgs& args) {
    // The order of the arguments here is the order in which failures are reported, so moving one
    // changes which error a caller sees.
    return gather<EchoArgs>(args.record("messages", &read_message_list), args.optional_string("model"),
                            args.record("target", &read_provider_target));
  }
};

Result<std::string> echo(const EchoArgs& args, CommandContext&) {
  nlohmann::json answer = {{"messages", json_array_of_messages(args.messages)},
                           {"model", args.model.value_or("<none>")},
                           {"provider", args.target.provider_id},
                           {"baseUrl", args.target.base_url.value_or("<none>")}};
  return answer.dump();
}

}  // namespace

TEST(ArgumentRecords, ATypedBodyGetsTheRecordAsRead) {
  // with_args wraps a function taking a typed record into a table body: it reads the record first
  // and calls the function if that succeeds.
  Dispatcher own(Services{}, {{"echo", with_args(&echo)}});
  test_support::Outcome outcome = answer(
      own, "echo", nlohmann::json::parse(R"({"messages":[{"role":"user","content":"hi"}],"model":null,
                                              "target":{"providerId":"custom:2","baseUrl":"http://127.0.0.1:1/v1"}})"));
  EXPECT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.text, R"({"baseUrl":"http://127.0.0.1:1/v1","messages":[{"content":"hi","role":"user"}],)"
                          R"("model":"<none>","provider":"custom:2"})");
  // Both model and target are wrong here. The model is named because it is gathered first, and
  // echo's answer does not appear.
  outcome = answer(own, "echo", nlohmann::json::parse(R"({"messages":[],"model":3,"target":5})"));
  EXPECT_EQ(outcome.text, "invalid args `model` for command `echo`: invalid type: integer `3`, expected a string");
}

// The throw happens inside the body, and the caller still gets an ordinary rejection carrying the
// exception's text, so a page waiting on the call is not left without an answer.
TEST(CommandTasks, AnExceptionBecomesTheCallsErrorText) {
  test_support::Outcome outcome = run("test_throw", nlohmann::json::object());
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "the test command threw");
}

TEST(CommandTasks, TasksRunSideBySideAndAnswerInTheOrderTheyFinish) {
  auto slow = std::make_shared<Recorder>();
  auto fast = std::make_shared<Recorder>();
  // The slow call is sent first, so a dispatcher that ran tasks one after another could not answer
  // the fast one for 15 seconds. The test does not wait for the slow task; its recorder is held by
  // shared pointer, so the call can outlast this function.
  ASSERT_TRUE(invoke_handler(make_call("test_sleep", {{"ms", 15000}, {"value", "slow"}}, slow)));
  ASSERT_TRUE(invoke_handler(make_call("test_sleep", {{"ms", 0}, {"value", "fast"}}, fast)));
  auto first = fast->wait();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text, "\"fast\"");
  EXPECT_EQ(slow->count(), 0u) << "the slow task should still be running";
}

namespace {
// Starts at 0 in every new thread, so a body that reads 0 is the first to count on its thread.
thread_local int tasks_run_on_this_thread = 0;
}  // namespace

// Calls go out one at a time, each after the previous answer, so a kept thread has had a chance to
// become free. The body returns the count before raising it: "0" means a fresh thread and anything
// else a reused one.
TEST(CommandTasks, ShortCommandsRunOnThreadsKeptFromEarlierOnes) {
  Dispatcher own(Services{}, {{"count", [](const CommandArgs&, CommandContext&) -> Result<std::string> {
                                 return std::to_string(tasks_run_on_this_thread++);
                               }, AnswerForm::json, Runs::shared_thread}});
  int on_a_used_thread = 0;
  for (int i = 0; i < 20; ++i) {
    if (answer(own, "count", nlohmann::json::object()).text != "0") ++on_a_used_thread;
  }
  // The first few start the shared threads; one may find them all still busy and start its own.
  EXPECT_GE(on_a_used_thread, 10) << "short commands should run on threads that ran one before";
}

// Eight bodies block on one future while a ninth call must still be answered, so a short command
// that finds the shared threads taken cannot simply be queued behind them. The future is copied
// into the body, as several threads wait on it. If an assertion leaves the test early, destroying
// the promise also makes the future ready, and the blocked bodies can end.
TEST(CommandTasks, ShortCommandsThatBlockHoldUpNoOther) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Dispatcher own(Services{}, {{"wait", [released](const CommandArgs&, CommandContext&) -> Result<std::string> {
                                 released.wait();
                                 return std::string("\"released\"");
                               }, AnswerForm::json, Runs::shared_thread},
                              {"now", [](const CommandArgs&, CommandContext&) -> Result<std::string> {
                                 return std::string("\"now\"");
                               }, AnswerForm::json, Runs::shared_thread}});
  std::vector<std::shared_ptr<Recorder>> waiting;
  for (int i = 0; i < 8; ++i) {  // more than the shared threads
    waiting.push_back(std::make_shared<Recorder>());
    ASSERT_TRUE(own(make_call("wait", nlohmann::json::object(), waiting.back())));
  }
  EXPECT_EQ(answer(own, "now", nlohmann::json::object()).text, "\"now\"");
  // Checked before the release: had a waiting body got through by now, the answer to "now" would
  // prove nothing.
  for (const auto& recorder : waiting) EXPECT_EQ(recorder->count(), 0u);
  release.set_value();
  for (const auto& recorder : waiting) {
    auto outcome = recorder->wait();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, "\"released\"");
  }
}

TEST(CommandTasks, EventsOfACommandGoToItsWindow) {
  auto recorder = std::make_shared<Recorder>();
  platform::CommandCall call = make_call("test_emit_events", {{"event", "tick"}, {"count", 3}}, recorder);
  // Taken before the call is moved away, to keep a handle on the events object. The static cast
  // relies on make_call having put a RecordingEvents there.
  auto events = std::static_pointer_cast<test_support::RecordingEvents>(call.events);
  ASSERT_TRUE(invoke_handler(std::move(call)));
  auto outcome = recorder->wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->text, "3");
  // Events are recorded from the command's thread, so the list is read under the same mutex. The
  // payloads count from 0, which makes the third event's "2" while the answer is the number sent,
  // 3.
  std::lock_guard lock(events->mutex_);
  ASSERT_EQ(events->events.size(), 3u);
  EXPECT_EQ(events->events[2], (std::pair<std::string, std::string>{"tick", "2"}));
}

// The first answer wins, and a later resolve or reject is ignored. The count is read after the
// inner scope has closed, so it also shows that destroying an answered responder adds nothing.
// Without the rejection on drop, a call lost on its way would leave its caller waiting.
TEST(Responder, AnswersOnceAndAnUnansweredCallIsRejectedWhenDropped) {
  auto recorder = std::make_shared<Recorder>();
  {
    platform::Responder reply(std::make_unique<test_support::RecordingChannel>(recorder));
    reply.resolve("1");
    reply.reject("second answer");
  }
  EXPECT_EQ(recorder->count(), 1u);
  auto dropped = std::make_shared<Recorder>();
  { platform::Responder reply(std::make_unique<test_support::RecordingChannel>(dropped)); }
  auto outcome = dropped->wait();
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->ok);
}

TEST(Dispatcher, BodiesUseTheServicesTheDispatcherWasBuiltWith) {
  // The test keeps its own pointer to the sleeper because the services are moved into the
  // dispatcher below. The two five-second waits then show up as a total of 10 seconds without any
  // time passing.
  auto sleeper = std::make_shared<CountingSleeper>();
  Services services;
  services.sleeper = sleeper;
  services.endpoints.openai = "http://127.0.0.1:9";
  std::vector<CommandEntry> table = {
      {"poll_twice", [](const CommandArgs&, CommandContext& context) -> Result<std::string> {
         context.services.sleeper->sleep_for(std::chrono::seconds(5));
         context.services.sleeper->sleep_for(std::chrono::seconds(5));
         return nlohmann::json(context.services.endpoints.openai).dump();
       }}};
  Dispatcher own(std::move(services), std::move(table));
  test_support::Outcome outcome = answer(own, "poll_twice", nlohmann::json::object());
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.text, "\"http://127.0.0.1:9\"");
  EXPECT_EQ(sleeper->total, std::chrono::seconds(10));
  // A table of its own holds nothing else.
  auto recorder = std::make_shared<Recorder>();
  EXPECT_FALSE(own(make_call("get_api_key", {{"provider", "openai"}}, recorder)));
}

// The body must reach for its services after the dispatcher's destructor has run, so a task that
// merely referred to the dispatcher's copy would read freed memory. The mutex fixes that order: it
// is locked before the call is sent and unlocked after the inner scope ends. A destructor that
// waited for running tasks would hang here.
TEST(Dispatcher, ATaskKeepsItsServicesAfterTheDispatcherIsGone) {
  auto sleeper = std::make_shared<CountingSleeper>();
  auto recorder = std::make_shared<Recorder>();
  std::mutex gate;
  std::unique_lock hold(gate);
  {
    Services services;
    services.sleeper = sleeper;
    Dispatcher own(std::move(services),
                   {{"late", [&gate](const CommandArgs&, CommandContext& context) -> Result<std::string> {
                      std::lock_guard wait_for_the_test(gate);  // runs once the dispatcher is gone
                      context.services.sleeper->sleep_for(std::chrono::milliseconds(7));
                      return std::string("true");
                    }}});
    ASSERT_TRUE(own(make_call("late", nlohmann::json::object(), recorder)));
  }
  hold.unlock();
  // Waiting for the answer also keeps the mutex alive long enough: the body has let go of it by
  // the time its result is recorded.
  auto outcome = recorder->wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->text, "true");
  EXPECT_EQ(sleeper->total, std::chrono::milliseconds(7));
}

// The interrupt reaches sleepers through a free function, not through one object, and it lasts.
// Nothing here undoes it, so a test that needs an app sleeper to wait for real must not run after
// this one in the same process.
TEST(AppSleeper, WaitsUntilInterruptedAndThenNoMore) {
  std::shared_ptr<Sleeper> sleeper = make_app_sleeper();
  EXPECT_TRUE(sleeper->sleep_for(std::chrono::milliseconds(1)));
  bool finished = true;
  // The interrupt may arrive before this thread has begun to wait, but the outcome is the same, as
  // a wait begun later also ends at once with false. The result is read after join(), which makes
  // the thread's write visible without a lock.
  std::thread waiting([&] { finished = sleeper->sleep_for(std::chrono::hours(24)); });
  interrupt_app_sleepers();
  waiting.join();
  EXPECT_FALSE(finished);
  // Later waits, of any app sleeper, end at once.
  EXPECT_FALSE(make_app_sleeper()->sleep_for(std::chrono::hours(24)));
}
