// How a page conversation becomes each provider's streaming request body.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "conversation/chat_requests.hpp"

namespace zirvanta::conversation {
namespace {

using nlohmann::json;

// Keeps the order and copies content with whatever JSON type it has, so null, arrays and objects
// reach the functions under test. Each message must have both keys, because reading a missing key
// from a const json is undefined, and a role that is not a string throws.
std::vector<Message> parse_messages(const char* text) {
  std::vector<Message> messages;
  for (const json& item : json::parse(text)) messages.push_back({item["role"].get<std::string>(), item["content"]});
  return messages;
}

struct SystemCase {
  const char* messages;
  const char* expected;
};

TEST(StreamRequests, SystemTextGathersEverySystemMessageWhereverItStands) {
  // The blank line goes in when the text so far is not empty, whatever follows it: "A" then ""
  // gives "A\n\n", but "" then "B" gives "B". Null and an object count as empty text, so "A"
  // followed by both ends in two blank lines. Parts of one message are joined by a single line
  // feed, leaving out images and text that is not a string. The role must match exactly, so
  // "System" is passed over.
  const SystemCase cases[] = {
      {R"([{"role":"user","content":"hi"}])", ""},
      {R"([{"role":"system","content":"A"},{"role":"user","content":"q"},{"role":"system","content":"B"}])", "A\n\nB"},
      {R"([{"role":"system","content":"A"},{"role":"system","content":""}])", "A\n\n"},
      {R"([{"role":"system","content":""},{"role":"system","content":"B"}])", "B"},
      {R"([{"role":"system","content":[{"type":"text","text":"x"},{"type":"image_url","image_url":{"url":"data:,"}},{"text":"y"},{"type":"text","text":5}]}])",
       "x\ny"},
      {R"([{"role":"system","content":"A"},{"role":"system","content":null},{"role":"system","content":{"text":"obj"}},{"role":"System","content":"case"}])",
       "A\n\n\n\n"},
  };
  for (const SystemCase& c : cases) EXPECT_EQ(gather_system_text(parse_messages(c.messages)), c.expected) << c.messages;
}

// One input with the exact text expected for each flavour. Keys stand in alphabetical order,
// because nlohmann::json sorts them when it stores an object.
struct PartsCase {
  const char* parts;
  const char* anthropic;
  const char* gemini;
};

TEST(StreamRequests, ContentPartsBecomeTheProvidersParts) {
  // A part whose type is missing or not a string is taken as text, and missing text becomes null;
  // "audio" is dropped. An image URL is split at its first comma, so "iVBOR,w0" keeps its own. The
  // media type runs from the first colon to the next colon or semicolon: "data:image/webp:x;y"
  // gives image/webp, "data:;base64" gives an empty type, and "nocolon" falls back to image/jpeg.
  // An image without a comma or a string URL is dropped.
  const PartsCase cases[] = {
      {R"([{"type":"text","text":"hello"}])", R"([{"text":"hello","type":"text"}])", R"([{"text":"hello"}])"},
      {R"([{"text":"no type"},{"type":7,"text":"typed oddly"},{"type":"text"}])",
       R"([{"text":"no type","type":"text"},{"text":"typed oddly","type":"text"},{"text":null,"type":"text"}])",
       R"([{"text":"no type"},{"text":"typed oddly"},{"text":null}])"},
      {R"([{"type":"text","text":{"nested":1}}])", R"([{"text":{"nested":1},"type":"text"}])", R"([{"text":{"nested":1}}])"},
      {R"([{"type":"image_url","image_url":{"url":"data:image/png;base64,iVBOR,w0"}}])",
       R"([{"source":{"data":"iVBOR,w0","media_type":"image/png","type":"base64"},"type":"image"}])",
       R"([{"inlineData":{"data":"iVBOR,w0","mimeType":"image/png"}}])"},
      {R"([{"type":"image_url","image_url":{"url":"data:image/png,AAAA"}},{"type":"image_url","image_url":{"url":"data:;base64,BB"}},{"type":"image_url","image_url":{"url":"nocolon,CC"}},{"type":"image_url","image_url":{"url":"data:image/webp:x;y,DD"}}])",
       R"([{"source":{"data":"AAAA","media_type":"image/png","type":"base64"},"type":"image"},{"source":{"data":"BB","media_type":"","type":"base64"},"type":"image"},{"source":{"data":"CC","media_type":"image/jpeg","type":"base64"},"type":"image"},{"source":{"data":"DD","media_type":"image/webp","type":"base64"},"type":"image"}])",
       R"([{"inlineData":{"data":"AAAA","mimeType":"image/png"}},{"inlineData":{"data":"BB","mimeType":""}},{"inlineData":{"data":"CC","mimeType":"image/jpeg"}},{"inlineData":{"data":"DD","mimeType":"image/webp"}}])"},
      {R"([{"type":"image_url","image_url":{"url":"data:image/png;base64"}},{"type":"image_url","image_url":{"url":5}},{"type":"image_url"},{"type":"audio","text":"dropped"}])",
       "[]", "[]"},
      {R"(["plain",3])", R"([{"text":null,"type":"text"},{"text":null,"type":"text"}])", R"([{"text":null},{"text":null}])"},
  };
  for (const PartsCase& c : cases) {
    const json parts = json::parse(c.parts);
    EXPECT_EQ(convert_content_parts(parts, PartFlavour::kAnthropic).dump(), c.anthropic) << c.parts;
    EXPECT_EQ(convert_content_parts(parts, PartFlavour::kGemini).dump(), c.gemini) << c.parts;
  }
}

// Serves the three bodies below, so a change here alters each expected text. It mixes two system
// messages, an image, a null content and a role that is neither user nor assistant.
const char* const kConversation =
    R"([{"role":"system","content":"Be brief."},)"
    R"({"role":"user","content":[{"type":"text","text":"What is this?"},{"type":"image_url","image_url":{"url":"data:image/png;base64,QUJD"}}]},)"
    R"({"role":"assistant","content":"A cat."},)"
    R"({"role":"system","content":"Kindly."},)"
    R"({"role":"tool","content":null},)"
    R"({"role":"user","content":"Thanks ✓"}])";

TEST(StreamRequests, BodiesAreWrittenExactlyPerProvider) {
  const auto messages = parse_messages(kConversation);
  // Messages go through as they are, with system messages in place and null kept.
  EXPECT_EQ(body_text(openai_stream_body(messages, "gpt-4o")),
            R"({"messages":[{"content":"Be brief.","role":"system"},)"
            R"({"content":[{"text":"What is this?","type":"text"},{"image_url":{"url":"data:image/png;base64,QUJD"},"type":"image_url"}],"role":"user"},)"
            R"({"content":"A cat.","role":"assistant"},{"content":"Kindly.","role":"system"},{"content":null,"role":"tool"},)"
            R"({"content":"Thanks ✓","role":"user"}],"model":"gpt-4o","stream":true})");
  // System messages leave the list and are joined under "system". The null content of the tool
  // message becomes an empty string, and its role stays.
  EXPECT_EQ(body_text(anthropic_stream_body(messages, "claude-3-5-sonnet")),
            R"({"max_tokens":4096,"messages":[)"
            R"({"content":[{"text":"What is this?","type":"text"},{"source":{"data":"QUJD","media_type":"image/png","type":"base64"},"type":"image"}],"role":"user"},)"
            R"({"content":"A cat.","role":"assistant"},{"content":"","role":"tool"},{"content":"Thanks ✓","role":"user"}],)"
            R"("model":"claude-3-5-sonnet","stream":true,"system":"Be brief.\n\nKindly."})");
  // Takes no model name, and the body holds none. The assistant becomes "model" and the tool
  // message "user"; plain text is wrapped in one part, while null gives an empty list of parts.
  EXPECT_EQ(body_text(gemini_stream_body(messages)),
            R"({"contents":[)"
            R"({"parts":[{"text":"What is this?"},{"inlineData":{"data":"QUJD","mimeType":"image/png"}}],"role":"user"},)"
            R"({"parts":[{"text":"A cat."}],"role":"model"},{"parts":[],"role":"user"},{"parts":[{"text":"Thanks ✓"}],"role":"user"}],)"
            R"("systemInstruction":{"parts":[{"text":"Be brief.\n\nKindly."}]}})");
}

TEST(StreamRequests, NoSystemMessageSendsAnEmptySystemToAnthropicAndNoInstructionToGemini) {
  const auto messages = parse_messages(R"([{"role":"user","content":"hi"}])");
  // The "system" key stays, with an empty string, whereas the Gemini body below has no
  // "systemInstruction" at all.
  EXPECT_EQ(body_text(anthropic_stream_body(messages, "m")),
            R"({"max_tokens":4096,"messages":[{"content":"hi","role":"user"}],"model":"m","stream":true,"system":""})");
  EXPECT_EQ(body_text(gemini_stream_body(messages)), R"({"contents":[{"parts":[{"text":"hi"}],"role":"user"}]})");
  // An empty conversation still writes "messages" as an empty array, not null.
  EXPECT_EQ(body_text(openai_stream_body({}, "m")), R"({"messages":[],"model":"m","stream":true})");
}

}  // namespace
}  // namespace zirvanta::conversation
