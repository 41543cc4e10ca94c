// The media commands' pieces that need no server: request bodies, answer extraction, the job
// judges and the input-image split.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "media/image.hpp"
#include "media/video.hpp"

using namespace zirvanta::media;
using nlohmann::json;

// With exactly one comma, the text after it becomes the data. The type is read from the header
// before it: cut at the first ";", then take what stands between the first ":" and the next. So
// "data:image/png:extra;base64" gives "image/png" and "data:;base64" gives an empty type, while a
// header with no ":" falls back to "image/png". With no comma, or two and more, the whole input
// comes back as data, typed "image/png".
TEST(SplitDataUrl, TakesDataAndTypeOnlyFromExactlyOneComma) {
  struct Case {
    std::string url, data, mime;
  };
  const Case cases[] = {
      {"data:image/jpeg;base64,QUJD", "QUJD", "image/jpeg"},
      {"data:image/webp,QUJD", "QUJD", "image/webp"},
      {"image/jpeg;base64,QUJD", "QUJD", "image/png"},  // no ":" before the ";"
      {"data:;base64,QUJD", "QUJD", ""},
      {"data:image/png:extra;base64,QUJD", "QUJD", "image/png"},
      {"data:a:b:c,QUJD", "QUJD", "a"},
      {"data:image/gif;x:y,QUJD", "QUJD", "image/gif"},  // a ":" after the ";" is not looked at
      {"https://example.com/cat.png", "https://example.com/cat.png", "image/png"},
      {"data:image/png;base64,QU,JD", "data:image/png;base64,QU,JD", "image/png"},
      {"a,b,c,d", "a,b,c,d", "image/png"},
      {",", "", "image/png"},
      {"", "", "image/png"},
  };
  for (const Case& c : cases) {
    DataUrlParts parts = split_data_url(c.url);
    EXPECT_EQ(parts.data, c.data) << c.url;
    EXPECT_EQ(parts.mime_type, c.mime) << c.url;
  }
}

// The expected texts can be compared byte for byte because nlohmann::json keeps object keys sorted
// and dump() writes no spaces.
TEST(ImageBodies, AreWrittenInKeyOrderWithQualityOnlyForDallE3) {
  EXPECT_EQ(openai_image_body("dall-e-3", "a cat").dump(),
            R"({"model":"dall-e-3","n":1,"prompt":"a cat","quality":"standard","response_format":"b64_json","size":"1024x1024"})");
  // Near misses of the one model name that gets a quality: an older model, other letter case, a
  // trailing space, an unrelated name and an empty one. The model is matched exactly and still
  // goes into the body as given.
  for (const char* model : {"dall-e-2", "DALL-E-3", "dall-e-3 ", "stable-diffusion-xl", ""}) {
    json body = openai_image_body(model, "p");
    EXPECT_FALSE(body.contains("quality")) << model;
    // A braced list of pairs that start with a string becomes a JSON object, so both sides have
    // sorted keys and the order written here does not matter.
    EXPECT_EQ(body.dump(), json({{"model", model}, {"n", 1}, {"prompt", "p"}, {"response_format", "b64_json"}, {"size", "1024x1024"}}).dump());
  }
  // The prompt's quotes must come out escaped, which shows that the body is built as JSON and not
  // pasted together as text.
  EXPECT_EQ(gemini_image_body("a \"dog\"").dump(),
            R"({"contents":[{"parts":[{"text":"a \"dog\""}]}],"generationConfig":{"responseModalities":["IMAGE"]}})");
}

TEST(ImageRoutes, OnlyExactGeminiIdsGoToGemini) {
  EXPECT_TRUE(is_gemini_image_provider("gemini"));
  EXPECT_TRUE(is_gemini_image_provider("google"));
  // Case variants and a leading space do not match, so the caller's provider id is neither trimmed
  // nor lowercased before the comparison.
  for (const char* other : {"Gemini", "GOOGLE", " gemini", "openai", "stability", ""}) {
    EXPECT_FALSE(is_gemini_image_provider(other)) << other;
  }
}

// The rows fix the fallbacks. "inlineData" is tried first, and when it is not an object
// "inline_data" is used instead. A missing or non-string mimeType becomes image/png. Once the
// inline object is found, missing or non-string data gives "No data found"; failing to reach such
// an object gives the longer error. An image in the second part is not searched for.
TEST(GeminiImageAnswer, ReadsOnlyTheFirstPartOfTheFirstCandidate) {
  struct Case {
    const char* answer;
    std::optional<std::string> url;  // nothing: the error below
    std::string error;
  };
  const std::string no_inline = "Failed to extract inlineData from Gemini response";
  const Case cases[] = {
      {R"({"candidates":[{"content":{"parts":[{"inlineData":{"mimeType":"image/jpeg","data":"QUJD"}}]}}]})", "data:image/jpeg;base64,QUJD", ""},
      {R"({"candidates":[{"content":{"parts":[{"inline_data":{"mimeType":"image/webp","data":"QQ"}}]}}]})", "data:image/webp;base64,QQ", ""},
      {R"({"candidates":[{"content":{"parts":[{"inlineData":"text","inline_data":{"data":"Qg"}}]}}]})", "data:image/png;base64,Qg", ""},
      {R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":"QUJD"}}]}}]})", "data:image/png;base64,QUJD", ""},
      {R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":"QUJD","mimeType":7}}]}}]})", "data:image/png;base64,QUJD", ""},
      {R"({"candidates":[{"content":{"parts":[{"inlineData":{"mimeType":"image/png"}}]}}]})", std::nullopt, "No data found"},
      {R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":12}}]}}]})", std::nullopt, "No data found"},
      {R"({"candidates":[{"content":{"parts":[{"text":"here"},{"inlineData":{"data":"QUJD"}}]}}]})", std::nullopt, no_inline},
      {R"({"candidates":[{"content":{"parts":[]}}]})", std::nullopt, no_inline},
      {R"({"candidates":[]})", std::nullopt, no_inline},
      {R"({"promptFeedback":{"blockReason":"SAFETY"}})", std::nullopt, no_inline},
      {R"({"candidates":{"content":{}}})", std::nullopt, no_inline},
      {R"([1,2])", std::nullopt, no_inline},
      {R"("text")", std::nullopt, no_inline},
  };
  for (const Case& c : cases) {
    auto result = gemini_image_data_url(json::parse(c.answer));
    // ASSERT ends the test at the first row whose success differs from the table. Past it, both
    // conditionals below pick the same side, so a URL is compared with a URL and an error with an
    // error.
    ASSERT_EQ(result.ok(), c.url.has_value()) << c.answer;
    EXPECT_EQ(result.ok() ? *result : result.error(), c.url ? *c.url : c.error) << c.answer;
  }
}

// An empty b64_json string still counts as an answer and yields a URL with nothing after the
// comma. Null, a missing member, an empty list or an object in place of the list are failures.
TEST(OpenAiImageAnswer, TakesTheFirstBase64AsPng) {
  struct Case {
    const char* answer;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {R"({"created":1,"data":[{"b64_json":"QUJD","revised_prompt":"x"},{"b64_json":"Wg"}]})", "data:image/png;base64,QUJD"},
      {R"({"data":[{"b64_json":""}]})", "data:image/png;base64,"},
      {R"({"data":[{"url":"https://x/y.png"}]})", std::nullopt},
      {R"({"data":[{"b64_json":null}]})", std::nullopt},
      {R"({"data":[]})", std::nullopt},
      {R"({"data":{"b64_json":"QUJD"}})", std::nullopt},
      {R"({})", std::nullopt},
      {R"(null)", std::nullopt},
  };
  for (const Case& c : cases) {
    auto result = openai_image_data_url(json::parse(c.answer));
    ASSERT_EQ(result.ok(), c.url.has_value()) << c.answer;
    // The failing rows share one error text, so the table needs no error column.
    EXPECT_EQ(result.ok() ? *result : result.error(), c.url ? *c.url : "Failed to extract Base64 JSON") << c.answer;
  }
}

TEST(VideoBodies, HoldOnlyWhatTheirRoadSends) {
  EXPECT_EQ(openai_video_body("sora-1.0-turbo", "waves").dump(), R"({"model":"sora-1.0-turbo","prompt":"waves","size":"1280x720"})");
  struct Case {
    std::optional<std::string> image_url, aspect_ratio;
    const char* body;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, R"({"instances":[{"prompt":"waves"}],"parameters":{"sampleCount":1}})"},
      {std::nullopt, "16:9", R"({"instances":[{"prompt":"waves"}],"parameters":{"aspectRatio":"16:9","sampleCount":1}})"},
      {"data:image/jpeg;base64,QUJD", "9:16",
       R"({"instances":[{"image":{"bytesBase64Encoded":"QUJD","mimeType":"image/jpeg"},"prompt":"waves"}],"parameters":{"aspectRatio":"9:16","sampleCount":1}})"},
      {"https://example.com/a.png", std::nullopt,
       R"({"instances":[{"image":{"bytesBase64Encoded":"https://example.com/a.png","mimeType":"image/png"},"prompt":"waves"}],"parameters":{"sampleCount":1}})"},
      {"", "", R"({"instances":[{"image":{"bytesBase64Encoded":"","mimeType":"image/png"},"prompt":"waves"}],"parameters":{"aspectRatio":"","sampleCount":1}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(veo_body("waves", c.image_url, c.aspect_ratio).dump(), c.body);
}

namespace {

// "running", "ok: <text>" or "error: <text>".
std::string verdict_text(const Verdict& verdict) {
  // An empty Verdict means the job has not ended and polling would go on. It must be tested before
  // the dereferences below.
  if (!verdict) return "running";
  // The first star opens the optional, the second takes the value out of the result inside it.
  return verdict->ok() ? "ok: " + **verdict : "error: " + verdict->error();
}

}  // namespace

// The status must be the exact lowercase string at the top level. An error object without
// "failed", a nested status or a non-object answer leaves the job running. A completed job whose
// URL is missing or not a string still ends well, with an empty URL. The failure text is fixed and
// does not carry the provider's message.
TEST(OpenAiVideoJudge, EndsOnlyOnCompletedOrFailed) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"id":"v1","status":"completed","video":{"url":"https://cdn/v.mp4"}})", "ok: https://cdn/v.mp4"},
      {R"({"status":"completed"})", "ok: "},
      {R"({"status":"completed","video":{"url":5}})", "ok: "},
      {R"({"status":"failed","error":{"message":"x"}})", "error: Sora generation failed."},
      {R"({"status":"queued"})", "running"},
      {R"({"status":"in_progress","progress":40})", "running"},
      {R"({"status":"COMPLETED"})", "running"},
      {R"({"status":7})", "running"},
      {R"({"error":{"code":404}})", "running"},
      {R"({"data":{"status":"completed"}})", "running"},
      {R"([])", "running"},
  };
  for (const auto& [answer, expected] : cases) EXPECT_EQ(verdict_text(judge_openai_job(json::parse(answer))), expected) << answer;
}

// "done" must be the boolean true; "true" and 1 keep the job running. A generatedSamples entry
// wins, but an empty list or a sample without a uri falls through to generatedVideos. If neither
// has one, the error quotes the response, which reads "null" when the member is absent.
TEST(VeoJudge, FindsTheUriInSamplesThenVideosAndLogsTheResponse) {
  struct Case {
    const char* answer;
    std::string verdict;
    // The JSON expected after the log prefix. Left empty where a finished job's output is not
    // compared.
    std::string printed;
  };
  const std::string missing = "error: Video generated but URI not found. Structure: ";
  const Case cases[] = {
      {R"({"done":true,"response":{"generateVideoResponse":{"generatedSamples":[{"video":{"uri":"https://g/v1.mp4"}}]}}})",
       "ok: https://g/v1.mp4", R"({"generateVideoResponse":{"generatedSamples":[{"video":{"uri":"https://g/v1.mp4"}}]}})"},
      {R"({"done":true,"response":{"generatedVideos":[{"video":{"uri":"https://g/v2.mp4"}}]}})", "ok: https://g/v2.mp4",
       R"({"generatedVideos":[{"video":{"uri":"https://g/v2.mp4"}}]})"},
      {R"({"done":true,"response":{"generateVideoResponse":{"generatedSamples":[]},"generatedVideos":[{"video":{"uri":"u2"}}]}})", "ok: u2", ""},
      {R"({"done":true,"response":{"generateVideoResponse":{"generatedSamples":[{"video":{}}]},"generatedVideos":[{"video":{"uri":"u3"}}]}})", "ok: u3", ""},
      {R"({"done":true,"response":{"generateVideoResponse":{"generatedSamples":[]},"generatedVideos":[]}})",
       missing + R"({"generateVideoResponse":{"generatedSamples":[]},"generatedVideos":[]})", ""},
      {R"({"done":true,"error":{"code":3,"message":"bad"}})", missing + "null", "null"},
      {R"({"done":false,"response":{"generatedVideos":[{"video":{"uri":"u"}}]}})", "running", ""},
      {R"({"done":"true"})", "running", ""},
      {R"({"done":1})", "running", ""},
      {R"({"name":"operations/x"})", "running", ""},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStdout();
    // The judge writes its log line to stdout, so the call sits between starting and reading the
    // capture.
    const std::string verdict = verdict_text(judge_veo_operation(json::parse(c.answer)));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(verdict, c.verdict) << c.answer;
    // A running job must print nothing, since a poll that finds no end would otherwise log on each
    // round.
    if (c.verdict == "running") {
      EXPECT_EQ(out, "") << c.answer;
    } else if (!c.printed.empty()) {
      EXPECT_EQ(out, "🎉 Job Complete. Response: " + c.printed + "\n") << c.answer;
    }
  }
}
