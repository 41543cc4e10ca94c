// What the oracle comparison cannot see: the accessors' "absent" against "present but empty".
#include <gtest/gtest.h>

#include "net/url.hpp"

using zirvanta::net::Url;

// Checks how Url reports missing parts and how its setters treat input they can't use. Accessors
// return std::nullopt for a part that is absent and "" for one that is there but empty, and a
// rejected set_path or set_query leaves the URL as it was.
TEST(Url, TellsAnAbsentPartFromAnEmptyOne) {
  struct Case {
    const char* input;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
  };
  // The default port 443 is dropped and reads as absent, while port 0 is kept. In "localhost:8080"
  // the text before the colon is the scheme, so there is no host or port.
  const Case cases[] = {
      {"https://example.com", "example.com", std::nullopt, std::nullopt, std::nullopt},
      {"https://example.com:443/?#", "example.com", std::nullopt, "", ""},
      {"http://[::1]:8080/x?a#b", "[::1]", 8080, "a", "b"},
      {"http://example.com:0/", "example.com", 0, std::nullopt, std::nullopt},
      {"localhost:8080", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"file:///tmp", "", std::nullopt, std::nullopt, std::nullopt},
      {"foo://", "", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->host(), c.host) << c.input;
    EXPECT_EQ(url->port(), c.port) << c.input;
    EXPECT_EQ(url->query(), c.query) << c.input;
    EXPECT_EQ(url->fragment(), c.fragment) << c.input;
  }
}

TEST(Url, RefusesTextThatIsNotUtf8) {
  EXPECT_FALSE(Url::parse("https://example.com/\xff"));
  EXPECT_FALSE(Url::parse("https://ex\xc3(ample.com/"));
  auto url = Url::parse("https://example.com/v1");
  ASSERT_TRUE(url);
  // An overlong slash, then an encoded surrogate: both are invalid UTF-8.
  url->set_path("/\xc0\xaf");
  url->set_query("\xed\xa0\x80");
  EXPECT_EQ(url->serialize(), "https://example.com/v1");
}

TEST(Url, LeavesAnOpaquePathAlone) {
  auto url = Url::parse("mailto:someone@example.com");
  ASSERT_TRUE(url);
  EXPECT_TRUE(url->has_opaque_path());
  url->set_path("/other");
  EXPECT_EQ(url->serialize(), "mailto:someone@example.com");
}
