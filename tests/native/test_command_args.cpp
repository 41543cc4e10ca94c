/*
 * Pins the accepted shapes and exact error texts of the code that reads JSON command arguments.
 * describe_found words a value of the wrong type, and the record readers use that wording in their
 * "invalid type" errors. A record may come as an object, read by member name, or as an array, read
 * by position, and the two forms have different rules for what may be left out. The last tests
 * cover CommandArgs and the option helpers, which often treat an unsuitable value as absent
 * instead of failing.
 */
#include <gtest/gtest.h>

#include "conversation/message.hpp"
#include "media/requests.hpp"
#include "platform/command_args.hpp"

using zirvanta::describe_found;

// Scalars are shown with their value, arrays and objects only by kind. Floating point numbers are
// written without an exponent and keep a fraction: 1e21 becomes 1 with 21 zeros and ".0", and
// 1.5e-7 becomes 0.00000015. The largest unsigned 64-bit integer must stay an integer and not turn
// into a floating point number. In strings, control characters are escaped and letters such as "Ü"
// stay as they are.
TEST(DescribeFound, WordsEachKindOfValueAsTheReaderDoes) {
  // The raw literals keep backslashes on both sides: on the left they are JSON escapes to be
  // parsed, on the right they are characters of the expected text.
  const std::pair<const char*, const char*> cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"5", "integer `5`"},
      {"-3", "integer `-3`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"1.5", "floating point `1.5`"},
      {"1.0", "floating point `1.0`"},
      {"-0.25", "floating point `-0.25`"},
      {"1e21", "floating point `1000000000000000000000.0`"},
      {"1.5e-7", "floating point `0.00000015`"},
      {R"("hi")", R"(string "hi")"},
      {R"("a\"b\\c\nd\te")", R"(string "a\"b\\c\nd\te")"},
      {R"("\u0001")", R"(string "\u{1}")"},
      {R"("Ünï")", R"(string "Ünï")"},
      {"[]", "sequence"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& [json, expected] : cases) {
    EXPECT_EQ(describe_found(nlohmann::json::parse(json)), expected) << json;
  }
}

// ---- the record readers -------------------------------------------------------------------------

using namespace zirvanta;
using namespace zirvanta::conversation;
using namespace zirvanta::media;

namespace {

// One row of a reader table. Both pointers refer to string literals, so nothing is owned.
struct ReaderCase {
  const char* json;
  const char* error;  // empty: the value reads
};

// T is deduced from the reader passed in, so one helper serves readers of different records. For a
// row that should succeed it checks only that the value reads; the resulting fields are checked in
// ValuesAreKeptAsSent.
template <typename T>
void expect_reader_texts(Result<T> (*reader)(const nlohmann::json&), std::initializer_list<ReaderCase> cases) {
  for (const ReaderCase& c : cases) {
    Result<T> read = reader(nlohmann::json::parse(c.json));
    if (*c.error == '\0') {
      // GoogleTest evaluates the streamed part only when the expectation fails, so error() is not
      // called on a successful result.
      EXPECT_TRUE(read.ok()) << c.json << " gave: " << read.error();
    } else if (read.ok()) {
      // Adds a failure without leaving the loop, so the remaining rows still run.
      ADD_FAILURE() << c.json << " read, expected: " << c.error;
    } else {
      EXPECT_EQ(read.error(), c.error) << c.json;
    }
  }
}

}  // namespace

// "content" may be any JSON value, null included, but it must be present; "role" must be a string,
// though it may be empty. Unknown members such as "name" are ignored, and member names are
// case-sensitive, so "Role" leaves "role" missing.
TEST(RecordReaders, MessageTexts) {
  // In the array form, elements are checked in turn before the length is judged. "[5]" therefore
  // reports the wrong type and not the short length, and a map in first place is reported even
  // when there are three elements. Only when the known positions read well does a surplus element
  // give "expected fewer elements".
  expect_reader_texts(&read_message, {
      {R"({"role":"user","content":null})", ""},
      {R"({"role":"user","content":2})", ""},
      {R"({"role":"","content":[{"type":"odd"}],"name":"x"})", ""},
      {R"({"role":"user"})", "missing field `content`"},
      {R"({"content":"x"})", "missing field `role`"},
      {"{}", "missing field `role`"},
      {R"({"Role":"user","content":"x"})", "missing field `role`"},
      {R"({"role":1,"content":2})", "invalid type: integer `1`, expected a string"},
      {R"({"role":["user"]})", "invalid type: sequence, expected a string"},
      {R"(["user","hello"])", ""},
      {R"(["user",null])", ""},
      {"[]", "invalid length 0, expected struct Message with 2 elements"},
      {R"(["user"])", "invalid length 1, expected struct Message with 2 elements"},
      {"[5]", "invalid type: integer `5`, expected a string"},
      {R"([{},"a","b"])", "invalid type: map, expected a string"},
      {R"(["user","a","b"])", "invalid length 3, expected fewer elements in array"},
      {R"("hello")", R"(invalid type: string "hello", expected struct Message)"},
      {"null", "invalid type: null, expected struct Message"},
      {"2.5", "invalid type: floating point `2.5`, expected struct Message"},
  });
}

// Object and array forms may be mixed within one list. The error is the failing element's own
// text, without its index, so the list reader adds nothing to it.
TEST(RecordReaders, MessageListTexts) {
  expect_reader_texts(&read_message_list, {
      {"[]", ""},
      {R"([{"role":"system","content":"be brief"},["user","hi"]])", ""},
      {"{}", "invalid type: map, expected a sequence"},
      {R"("x")", R"(invalid type: string "x", expected a sequence)"},
      // The first failing element decides; nothing after it is read.
      {R"([{"role":"user","content":"a"},"hello",{}])", R"(invalid type: string "hello", expected struct Message)"},
      {R"([null,{}])", "invalid type: null, expected struct Message"},
      {R"([{},"hello"])", "missing field `role`"},
      {R"([["user"],5])", "invalid length 1, expected struct Message with 2 elements"},
  });
}

// "baseUrl" may be absent or null in an object, but the array form needs its place filled:
// ["openai",null] reads, ["openai"] is too short. "modelId" is not part of the record, so even a
// number there is accepted.
TEST(RecordReaders, ProviderTargetTexts) {
  // nlohmann::json keeps object members sorted by name, so wrong types are reported in that order
  // whatever the order in the text. Missing members are reported only after those present were
  // read, which is why {"baseUrl":3} complains about the type and not about "providerId".
  expect_reader_texts(&read_provider_target, {
      {R"({"providerId":"openai","modelId":"dall-e-3"})", ""},
      {R"({"providerId":"x","baseUrl":null})", ""},
      {R"({"providerId":"x","modelId":5})", ""},
      {"{}", "missing field `providerId`"},
      {R"({"modelId":"m","baseUrl":"http://h"})", "missing field `providerId`"},
      {R"({"providerid":"openai"})", "missing field `providerId`"},
      // "baseUrl" is met before "providerId".
      {R"({"baseUrl":3})", "invalid type: integer `3`, expected a string"},
      {R"({"providerId":3,"baseUrl":4})", "invalid type: integer `4`, expected a string"},
      {R"({"providerId":null})", "invalid type: null, expected a string"},
      {R"({"providerId":"x","baseUrl":{}})", "invalid type: map, expected a string"},
      {R"(["openai",null])", ""},
      {R"(["custom:1","http://h"])", ""},
      {"[]", "invalid length 0, expected struct ProviderTarget with 2 elements"},
      {R"(["openai"])", "invalid length 1, expected struct ProviderTarget with 2 elements"},
      {"[true]", "invalid type: boolean `true`, expected a string"},
      {R"(["openai",7])", "invalid type: integer `7`, expected a string"},
      {R"(["a",null,"c"])", "invalid length 3, expected fewer elements in array"},
      {R"("openai")", R"(invalid type: string "openai", expected struct ProviderTarget)"},
      {"false", "invalid type: boolean `false`, expected struct ProviderTarget"},
  });
}

// Two orders are at work. Type errors follow the sorted names (model, prompt, provider), while
// missing members are named in record order (prompt, model, provider). So {"model":5} reports the
// integer, but {"provider":"o","model":"m"} reports "prompt".
TEST(RecordReaders, ImageGenRequestTexts) {
  // "aspect_ratio" is unknown to this record, so a number passes here, whereas the video request
  // checks its type.
  expect_reader_texts(&read_image_gen_request, {
      {R"({"prompt":"p","model":"m","provider":"openai"})", ""},
      {R"({"prompt":"p","model":"m","provider":"openai","aspect_ratio":3})", ""},
      {"{}", "missing field `prompt`"},
      {R"({"model":5})", "invalid type: integer `5`, expected a string"},
      {R"({"provider":"o","model":"m"})", "missing field `prompt`"},
      {R"({"prompt":"p"})", "missing field `model`"},
      {R"({"prompt":"p","model":"m"})", "missing field `provider`"},
      // "prompt" sorts before "provider".
      {R"({"provider":1,"prompt":2})", "invalid type: integer `2`, expected a string"},
      {R"({"prompt":"p","model":"m","provider":null})", "invalid type: null, expected a string"},
      {R"(["p","m","openai"])", ""},
      {"[]", "invalid length 0, expected struct ImageGenRequest with 3 elements"},
      {R"(["p","m"])", "invalid length 2, expected struct ImageGenRequest with 3 elements"},
      {R"(["p",1])", "invalid type: integer `1`, expected a string"},
      {R"(["p","m","o","x"])", "invalid length 4, expected fewer elements in array"},
      {R"(["p","m",[],"x"])", "invalid type: sequence, expected a string"},
      {"null", "invalid type: null, expected struct ImageGenRequest"},
      {"-7", "invalid type: integer `-7`, expected struct ImageGenRequest"},
  });
}

// Array positions are prompt, model, provider, image_url and aspect_ratio. The last two accept
// null but cannot be left off, so four elements are still too short. Null in the provider's place
// is a type error.
TEST(RecordReaders, VideoGenRequestTexts) {
  expect_reader_texts(&read_video_gen_request, {
      {R"({"prompt":"p","model":"m","provider":"gemini"})", ""},
      {R"({"prompt":"p","model":"m","provider":"gemini","image_url":null,"aspect_ratio":null})", ""},
      {R"({"prompt":"p","model":"m","provider":"gemini","extra":[1]})", ""},
      {"{}", "missing field `prompt`"},
      {R"({"prompt":"p","model":"m"})", "missing field `provider`"},
      {R"({"image_url":"data:,x","aspect_ratio":"16:9"})", "missing field `prompt`"},
      // "aspect_ratio" and "image_url" are met before the required members.
      {R"({"aspect_ratio":5,"prompt":1})", "invalid type: integer `5`, expected a string"},
      {R"({"image_url":false})", "invalid type: boolean `false`, expected a string"},
      {R"({"prompt":"p","model":"m","provider":"g","aspect_ratio":1.0})",
       "invalid type: floating point `1.0`, expected a string"},
      {R"(["p","m","gemini",null,"16:9"])", ""},
      {R"(["p","m","gemini",null,null])", ""},
      {R"(["p","m","gemini"])", "invalid length 3, expected struct VideoGenRequest with 5 elements"},
      {R"(["p","m","gemini",null])", "invalid length 4, expected struct VideoGenRequest with 5 elements"},
      {R"(["p","m","gemini",3])", "invalid type: integer `3`, expected a string"},
      {R"(["p","m",null,null,null])", "invalid type: null, expected a string"},
      {R"(["p","m","o",null,null,1])", "invalid length 6, expected fewer elements in array"},
      {R"("p")", R"(invalid type: string "p", expected struct VideoGenRequest)"},
  });
}

TEST(RecordReaders, ValuesAreKeptAsSent) {
  // The input mixes both forms and puts "content" first in one object, so the fields must be found
  // by name or position and not by their order in the text.
  auto list = read_message_list(nlohmann::json::parse(
      R"([{"content":[{"type":"image_url","image_url":{"url":"data:image/png;base64,QQ=="}}],"role":"user"},
          ["assistant",null],{"role":" system ","content":{"odd":true}}])"));
  ASSERT_TRUE(list.ok()) << list.error();
  // Stops the test here on a wrong size, since the lines below index the list.
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].role, "user");
  EXPECT_EQ((*list)[0].content[0]["image_url"]["url"], "data:image/png;base64,QQ==");
  EXPECT_EQ((*list)[1].role, "assistant");
  EXPECT_TRUE((*list)[1].content.is_null());
  // Readers do not trim: the spaces around "system" survive, as do those in the base URL further
  // down.
  EXPECT_EQ((*list)[2].role, " system ");
  // Written back with "content" before "role", whatever order they came in.
  EXPECT_EQ(json_array_of_messages(*list).dump(),
            R"([{"content":[{"image_url":{"url":"data:image/png;base64,QQ=="},"type":"image_url"}],"role":"user"},)"
            R"({"content":null,"role":"assistant"},{"content":{"odd":true},"role":" system "}])");

  auto target = read_provider_target(nlohmann::json::parse(R"({"providerId":"custom:9","baseUrl":" http://h/v1/ "})"));
  ASSERT_TRUE(target.ok());
  EXPECT_EQ(target->provider_id, "custom:9");
  EXPECT_EQ(target->base_url, " http://h/v1/ ");
  // Null in the array form gives the same empty optional as a member left out of an object.
  auto without = read_provider_target(nlohmann::json::parse(R"(["openai",null])"));
  ASSERT_TRUE(without.ok());
  EXPECT_EQ(without->base_url, std::nullopt);

  auto image = read_image_gen_request(nlohmann::json::parse(R"(["a cat","dall-e-3","openai"])"));
  ASSERT_TRUE(image.ok());
  // Joining the three fields makes one comparison notice a swapped position as well as a wrong
  // value.
  EXPECT_EQ(image->prompt + "|" + image->model + "|" + image->provider, "a cat|dall-e-3|openai");

  auto video = read_video_gen_request(
      nlohmann::json::parse(R"({"provider":"gemini","prompt":"waves","model":"veo","image_url":"data:,x","aspect_ratio":null})"));
  ASSERT_TRUE(video.ok());
  EXPECT_EQ(video->prompt + "|" + video->model + "|" + video->provider, "waves|veo|gemini");
  EXPECT_EQ(video->image_url, "data:,x");
  // The explicit null reads as no value, not as an empty string or an error.
  EXPECT_EQ(video->aspect_ratio, std::nullopt);
}

// ---- the services' looser readings ---------------------------------------------------------------

TEST(ServiceReadings, AnotherTypeOrABytesBodyCountsAsAbsent) {
  platform::Payload json_body;
  // Ids are unsigned 32-bit: 4294967295 is the largest accepted, and 4294967296 counts as absent,
  // as do negative and fractional numbers.
  json_body.json = {{"path", "/a"}, {"number", 5}, {"id", 4294967295u}, {"wide", 4294967296u}, {"minus", -1},
                    {"half", 1.5}, {"none", nullptr}};
  // The command name is needed for the error texts, which quote it twice.
  const CommandArgs args("load", json_body);
  EXPECT_EQ(args.text("path"), "/a");
  EXPECT_EQ(args.text("number"), std::nullopt);
  EXPECT_EQ(args.id("id"), 4294967295u);
  for (const char* key : {"wide", "minus", "half", "none", "path", "absent"}) EXPECT_EQ(args.id(key), std::nullopt) << key;
  // given() tells null from absent: a key holding null yields a pointer to a JSON null, an absent
  // key yields nullptr.
  ASSERT_NE(args.given("none"), nullptr);
  EXPECT_TRUE(args.given("none")->is_null());
  EXPECT_EQ(args.given("absent"), nullptr);
  EXPECT_EQ(*args.text_or_missing("path"), "/a");
  // A value of the wrong type gets the same text as a missing key, because the looser reading
  // already dropped it.
  EXPECT_EQ(args.text_or_missing("number").error(), "invalid args `number` for command `load`: command load missing required key number");
  EXPECT_EQ(args.id_or_missing("wide").error(), "invalid args `wide` for command `load`: command load missing required key wide");

  platform::Payload bytes_body;
  bytes_body.is_bytes = true;
  // The JSON is filled in on purpose: once is_bytes is set, "path" must not be found although it
  // is there.
  bytes_body.json = {{"path", "/a"}};
  const CommandArgs bytes("load", bytes_body);
  EXPECT_EQ(bytes.given("path"), nullptr);
  EXPECT_EQ(bytes.text_or_missing("path").error(), "invalid args `path` for command `load`: command load missing required key path");
  // Unlike text_or_missing, required_string names the bytes payload as the cause.
  EXPECT_EQ(bytes.required_string("path").error(),
            "invalid args `path` for command `load`: command load expected a value for key path but the IPC call used a bytes payload");
}

// The helpers return two layers: the outer Result carries a type error, the inner optional says
// whether a value was given. Absent and null both give an empty optional, while a wrong type is an
// error that names the key.
TEST(ServiceReadings, OptionsAreTypeCheckedAndMayBeAbsentOrNull) {
  const nlohmann::json options = {{"flag", true}, {"title", "t"}, {"nothing", nullptr}, {"wrong", 1}};
  EXPECT_EQ(*bool_option(options, "flag"), std::optional<bool>(true));
  EXPECT_EQ(*bool_option(options, "nothing"), std::nullopt);
  EXPECT_EQ(*bool_option(options, "absent"), std::nullopt);
  // Options that are not an object at all count as having no members, not as an error.
  EXPECT_EQ(*bool_option(nlohmann::json::array(), "flag"), std::nullopt);
  EXPECT_EQ(bool_option(options, "wrong").error(), "`wrong` must be true or false");
  EXPECT_EQ(*text_option(options, "title"), std::optional<std::string>("t"));
  EXPECT_EQ(*text_option(options, "nothing"), std::nullopt);
  EXPECT_EQ(text_option(options, "flag").error(), "`flag` must be a text");
}
