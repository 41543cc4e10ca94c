#include <gtest/gtest.h>

#include "dispatch/command_args.hpp"

using zirvanta::describe_found;

TEST(DescribeFound, WordsEachKindOfValueAsTheReaderDoes) {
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
