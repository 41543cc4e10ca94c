// Title routes, bodies and how a title is read from an answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "conversation/chat_requests.hpp"
#include "conversation/titles.hpp"

namespace zirvanta::conversation {
namespace {

using nlohmann::json;

// Checks the steps around a title request without any server. title_plan turns a provider id into
// a route and the id of the key it needs, title_body builds the JSON for that route, and body_text
// makes it the text to send. On the way back decode_answer parses the body and title_from_answer
// picks the title for the same route. The expected texts are written out in full, so a change in
// wording or key order shows up here.
TEST(Titles, RouteByProviderIdByteForByte) {
  // Ids are compared without trimming or case folding, so "OpenAI" and " gemini" end up on the
  // local route like an unknown id. An empty credential means that no key is looked up; "claude"
  // and "anthropic" share one.
  const struct {
    const char* provider;
    TitleRoute route;
    const char* credential;
  } cases[] = {
      {"openai", TitleRoute::kOpenAiCompatible, "openai"},   {"groq", TitleRoute::kOpenAiCompatible, "groq"},
      {"deepseek", TitleRoute::kOpenAiCompatible, "deepseek"}, {"perplexity", TitleRoute::kOpenAiCompatible, "perplexity"},
      {"claude", TitleRoute::kAnthropic, "claude"},          {"anthropic", TitleRoute::kAnthropic, "claude"},
      {"gemini", TitleRoute::kGemini, "gemini"},             {"google", TitleRoute::kGemini, "gemini"},
      {"openrouter", TitleRoute::kLocal, ""},                {"ollama", TitleRoute::kLocal, ""},
      {"local", TitleRoute::kLocal, ""},                     {"custom:1b4e28ba", TitleRoute::kLocal, ""},
      {"OpenAI", TitleRoute::kLocal, ""},                    {" gemini", TitleRoute::kLocal, ""},
  };
  for (const auto& c : cases) {
    TitlePlan plan = title_plan(c.provider);
    EXPECT_EQ(plan.route, c.route) << c.provider;
    EXPECT_EQ(plan.credential, c.credential) << c.provider;
  }
}

TEST(Titles, BodiesPerRoute) {
  const std::string system = std::string(kTitleSystemPrompt);
  // The prompt is spliced unescaped into the expected JSON, which works only while it holds no
  // character that JSON must escape. A changed length stops the test here, before the long
  // comparisons.
  ASSERT_EQ(system.size(), 136u);
  EXPECT_EQ(body_text(title_body(TitleRoute::kOpenAiCompatible, "gpt-4o-mini", "Plan a trip")),
            R"({"max_tokens":50,"messages":[{"content":")" + system +
                R"(","role":"system"},{"content":"Input: Plan a trip","role":"user"}],"model":"gpt-4o-mini"})");
  // Here the system prompt is a top-level field and not a message. The user's text is kept
  // untrimmed: "Input: " plus a prompt that starts with a space gives two spaces.
  EXPECT_EQ(body_text(title_body(TitleRoute::kAnthropic, "claude-3-haiku", " \"x\" ")),
            R"({"max_tokens":50,"messages":[{"content":"Input:  \"x\" ","role":"user"}],"model":"claude-3-haiku","system":")" +
                system + R"("})");
  // The model is missing from this body because Gemini takes it in the URL path.
  EXPECT_EQ(body_text(title_body(TitleRoute::kGemini, "ignored", "")),
            R"({"contents":[{"parts":[{"text":"Input: "}]}],"systemInstruction":{"parts":[{"text":")" + system + R"("}]}})");
  EXPECT_EQ(body_text(title_body(TitleRoute::kLocal, "", "p")),
            R"({"messages":[{"content":")" + system +
                R"(","role":"system"},{"content":"Input: p","role":"user"}],"model":"","options":{"num_predict":50},"stream":false})");
}

TEST(Titles, TitleFromAnswer) {
  // A missing, null or non-string title gives the fallback, "Local Chat" for the local route and
  // "New Chat" for the others. A string of nothing but whitespace, Unicode spaces included, gives
  // an empty title and no fallback. For the local route quotes go before the trim: a quoted pair
  // of spaces ends as "", where the other order would leave the spaces.
  const struct {
    TitleRoute route;
    const char* answer;
    const char* title;
  } cases[] = {
      {TitleRoute::kOpenAiCompatible, R"({"choices":[{"message":{"content":"  Trip to \"Rome\"\n"}}]})", "Trip to \"Rome\""},
      {TitleRoute::kOpenAiCompatible, R"({"choices":[]})", "New Chat"},
      {TitleRoute::kOpenAiCompatible, R"({"choices":[{"message":{"content":null}}]})", "New Chat"},
      {TitleRoute::kOpenAiCompatible, R"({"choices":[{"message":{"content":42}}]})", "New Chat"},
      {TitleRoute::kOpenAiCompatible, R"({"choices":[{"message":{"content":" \t\n\u00a0\u3000"}}]})", ""},
      {TitleRoute::kAnthropic, R"({"content":[{"type":"text","text":"\u2003Cats\u2029"}]})", "Cats"},
      {TitleRoute::kAnthropic, R"({"content":{}})", "New Chat"},
      {TitleRoute::kGemini, R"({"candidates":[{"content":{"parts":[{"text":"Weather Report\n"}]}}]})", "Weather Report"},
      {TitleRoute::kGemini, R"([1,2])", "New Chat"},
      {TitleRoute::kLocal, R"({"message":{"content":" \"Local \"Llama\" Notes\" "}})", "Local Llama Notes"},
      {TitleRoute::kLocal, R"({"message":{"content":"\"  \""}})", ""},
      {TitleRoute::kLocal, R"({"message":{}})", "Local Chat"},
  };
  for (const auto& c : cases) EXPECT_EQ(title_from_answer(c.route, json::parse(c.answer)), c.title) << c.answer;
}

TEST(Titles, UndecodableAnswerNamesTheDecodingError) {
  EXPECT_TRUE(decode_answer(R"({"a":1})").ok());
  // The whole body must be one JSON value, so an empty body and text after a complete object fail
  // as well.
  for (const char* body : {"", "not json", "{\"a\":", "{} trailing"}) {
    auto decoded = decode_answer(body);
    ASSERT_FALSE(decoded.ok()) << body;
    EXPECT_TRUE(decoded.error().starts_with("error decoding response body")) << decoded.error();
  }
}

}  // namespace
}  // namespace zirvanta::conversation
