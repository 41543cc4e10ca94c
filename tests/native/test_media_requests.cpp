// The readers of the image and video records: both forms, the order problems are found in, and
// the reader's texts.
#include <gtest/gtest.h>

#include "media/requests.hpp"

using namespace zirvanta::media;
using nlohmann::json;

// Object members are visited in sorted key order, and a wrong type is reported before a missing
// field: {"model":5} complains about 5, not about the absent prompt. Missing fields are then named
// in the order prompt, model, provider. The array form reads element by element, so ["p",7] fails
// on the 7 before its short length is noticed, and a null third element is reported before the
// surplus fourth.
TEST(MediaRequests, ImageGenRequestFromEitherForm) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"prompt":"p","model":"m","provider":"openai"})", "ok p|m|openai"},
      {R"({"provider":"gemini","model":"m","prompt":"p","aspect_ratio":"16:9"})", "ok p|m|gemini"},
      {R"(["p","m","google"])", "ok p|m|google"},
      {R"({})", "missing field `prompt`"},
      {R"({"prompt":"p","provider":"x"})", "missing field `model`"},
      {R"({"prompt":"p","model":"m"})", "missing field `provider`"},
      {R"({"model":5})", "invalid type: integer `5`, expected a string"},
      {R"({"prompt":null,"model":"m","provider":"x"})", "invalid type: null, expected a string"},
      {R"({"provider":true,"prompt":1.5})", "invalid type: floating point `1.5`, expected a string"},  // "prompt" is visited first
      {R"(["p","m"])", "invalid length 2, expected struct ImageGenRequest with 3 elements"},
      {R"([])", "invalid length 0, expected struct ImageGenRequest with 3 elements"},
      {R"(["p",7])", "invalid type: integer `7`, expected a string"},
      {R"(["p","m","x","extra"])", "invalid length 4, expected fewer elements in array"},
      {R"(["p","m",null,"extra"])", "invalid type: null, expected a string"},
      {R"("p")", "invalid type: string \"p\", expected struct ImageGenRequest"},
      {R"(null)", "invalid type: null, expected struct ImageGenRequest"},
  };
  for (const auto& [input, expected] : cases) {
    auto read = read_image_gen_request(json::parse(input));
    // The "ok " prefix keeps a successful read from being mistaken for an error text, and the bars
    // show which field received which value.
    EXPECT_EQ(read ? "ok " + read->prompt + "|" + read->model + "|" + read->provider : read.error(), expected) << input;
  }
}

// In the object form an optional member may be missing or null and unknown keys are ignored. The
// array form has no such slack: its five places must be there, so four elements fail on length
// even though the last is null. Sorted visiting explains why aspect_ratio 9 is reported ahead of
// the null prompt.
TEST(MediaRequests, VideoGenRequestOptionalMembersMayBeNull) {
  // Shows an unset optional as "-", so that it differs from one holding an empty string.
  auto text = [](const std::optional<std::string>& value) { return value ? *value : std::string("-"); };
  const std::pair<const char*, const char*> cases[] = {
      {R"({"prompt":"p","model":"m","provider":"gemini"})", "ok p|m|gemini|-|-"},
      {R"({"prompt":"p","model":"m","provider":"gemini","image_url":null,"aspect_ratio":"16:9","extra":1})", "ok p|m|gemini|-|16:9"},
      {R"(["p","m","openai","data:x,QQ",null])", "ok p|m|openai|data:x,QQ|-"},
      {R"(["p","m","openai",null,null])", "ok p|m|openai|-|-"},
      {R"(["p","m","openai",null])", "invalid length 4, expected struct VideoGenRequest with 5 elements"},
      {R"(["p","m","openai",null,3])", "invalid type: integer `3`, expected a string"},
      {R"(["p","m","openai",null,null,null])", "invalid length 6, expected fewer elements in array"},
      {R"({"aspect_ratio":9,"prompt":null})", "invalid type: integer `9`, expected a string"},
      {R"({"image_url":[],"model":"m"})", "invalid type: sequence, expected a string"},
      {R"({"image_url":"i"})", "missing field `prompt`"},
      {R"({"prompt":"p","model":"m","provider":null})", "invalid type: null, expected a string"},
      {R"(5)", "invalid type: integer `5`, expected struct VideoGenRequest"},
  };
  for (const auto& [input, expected] : cases) {
    auto read = read_video_gen_request(json::parse(input));
    // The conditional reads the fields when the result holds a request and the error otherwise, so
    // one string comparison covers both kinds of row.
    EXPECT_EQ(read ? "ok " + read->prompt + "|" + read->model + "|" + read->provider + "|" + text(read->image_url) + "|" + text(read->aspect_ratio)
                   : read.error(),
              expected)
        << input;
  }
}
