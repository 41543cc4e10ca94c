// JSON strings written by hand must be byte for byte what nlohmann's dump writes: the page
// parses either, but the stream's tests and the events' readers compare texts.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/json_string.hpp"

using zirvanta::platform::append_json_string;

namespace {

std::string by_nlohmann(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// What append_json_string adds after text already in the buffer.
std::string by_hand(const std::string& text) {
  std::string out = "[1,";
  append_json_string(out, text);
  return out.substr(3);
}

}  // namespace

TEST(JsonString, WritesWhatNlohmannWrites) {
  std::string every_ascii;
  for (int c = 0; c < 0x80; ++c) every_ascii += static_cast<char>(c);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"plain, longer than a word", "piece 12345 and more"},
      {"every ASCII byte", every_ascii},
      {"escapes between plain runs", "a\"b\\c\nd\re\tf\bg\fh\x01i\x1f"},
      {"two-byte characters", "wörld, ça, Ω"},
      {"three-byte characters", "日本語のテキスト €"},
      {"four-byte characters", "🌊 and 𝄞"},
      {"the edges of each length", "\xc2\x80 \xdf\xbf \xe0\xa0\x80 \xef\xbf\xbf \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf"},
      {"a lone continuation byte", "a\x80z"},
      {"an overlong two-byte form", "a\xc0\x80z"},
      {"an overlong three-byte form", "a\xe0\x80\x80z"},
      {"a surrogate", "a\xed\xa0\x80z"},
      {"above U+10FFFF", "a\xf4\x90\x80\x80z"},
      {"a lead byte that never leads", "a\xf5\x80\x80\x80z"},
      {"a sequence cut by the end", "ok \xe6\x97"},
      {"a sequence cut by ASCII", "\xe6\x97z and more"},
      {"invalid after valid text and escapes", "wörld \"q\" \xff"},
  };
  for (const auto& [name, text] : cases) EXPECT_EQ(by_hand(text), by_nlohmann(text)) << name;
}

TEST(JsonString, AgreesWithNlohmannOnEveryTwoByteTextAndOnRandomBytes) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const std::string text = {'x', static_cast<char>(first), static_cast<char>(second), 'y'};
      ASSERT_EQ(by_hand(text), by_nlohmann(text)) << first << " " << second;
    }
  }
  // Texts mostly of the bytes that start, continue or break multi-byte sequences.
  std::mt19937 random(17);
  const std::string bytes = "a\"\\\n\x80\x8f\x90\xa0\xbf\xc2\xdf\xe0\xed\xef\xf0\xf4\xf5\xff";
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int i = static_cast<int>(random() % 24); i > 0; --i) text += bytes[random() % bytes.size()];
    ASSERT_EQ(by_hand(text), by_nlohmann(text)) << testing::PrintToString(text);
  }
}
