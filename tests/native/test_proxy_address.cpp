// Which addresses the video download may go to, and which of them get the key: each address is
// parsed once by libcurl and the parsed form is what is checked and sent.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "media/video_download.hpp"

using namespace zirvanta::media;

namespace {

// Without a trailing slash, so that the cases can append a port, a path or a query directly.
const std::string kGemini = "https://generativelanguage.googleapis.com";

}  // namespace

// The accepted rows show what parsing changes: the scheme is lowercased while the host keeps its
// spelling, and a missing path becomes "/", so "?@evil.example/" is sent as "/?@evil.example/".
// Host case does not matter to the match, and a written :443 equals the https default. An '@'
// after '#' or '?' does not introduce a user name.
TEST(VideoAddress, OnlyTheGeminiOriginWrittenPlainlyIsFetched) {
  struct Case {
    std::string url;
    std::optional<std::string> sent;  // nothing: refused
  };
  // The refused rows vary one part of the address at a time: the scheme, the host with something
  // added before or after it (even a final dot), the port, a user part (even the empty ":@"),
  // backslashes, a percent-encoded host, spaces and line breaks, and addresses without a scheme. A
  // percent-encoded host is refused even where decoding it would give the right name.
  const Case cases[] = {
      {kGemini + "/v1beta/files/abc:download?alt=media", kGemini + "/v1beta/files/abc:download?alt=media"},
      {"HTTPS://GenerativeLanguage.GoogleAPIs.com/v1beta/files/a", "https://GenerativeLanguage.GoogleAPIs.com/v1beta/files/a"},
      {kGemini + ":443/v1beta/files/a", kGemini + ":443/v1beta/files/a"},
      {kGemini + "/a#@evil.example/", kGemini + "/a#@evil.example/"},
      {kGemini + "?@evil.example/", kGemini + "/?@evil.example/"},
      {"http://generativelanguage.googleapis.com/v1beta/files/a", std::nullopt},
      {"ftp://generativelanguage.googleapis.com/a", std::nullopt},
      {"https://evil.example/v1beta/files/a", std::nullopt},
      {"https://evil.example/generativelanguage.googleapis.com", std::nullopt},
      {"https://evil.example/?u=https://generativelanguage.googleapis.com/", std::nullopt},
      {"https://generativelanguage.googleapis.com.evil.example/a", std::nullopt},
      {"https://evilgenerativelanguage.googleapis.com/a", std::nullopt},
      {"https://generativelanguage.googleapis.com./a", std::nullopt},
      {"https://generativelanguage.googleapis.com:8443/a", std::nullopt},
      {"https://user@generativelanguage.googleapis.com/a", std::nullopt},
      {"https://user:pw@generativelanguage.googleapis.com/a", std::nullopt},
      {"https://:@generativelanguage.googleapis.com/a", std::nullopt},
      {"https://generativelanguage.googleapis.com@evil.example/a", std::nullopt},
      {"https://evil.example\\@generativelanguage.googleapis.com/a", std::nullopt},
      {"https://generativelanguage.googleapis.com\\@evil.example/a", std::nullopt},
      {"https://generativelanguage.googleapis.com\\.evil.example/a", std::nullopt},
      {"https:\\\\generativelanguage.googleapis.com/a", std::nullopt},
      {"https://generativelanguage%2Egoogleapis.com/a", std::nullopt},
      {"https://%67enerativelanguage.googleapis.com/a", std::nullopt},
      {"https://evil.example%2F@generativelanguage.googleapis.com/a", std::nullopt},
      {"https://evil.example#@generativelanguage.googleapis.com/", std::nullopt},
      {" https://generativelanguage.googleapis.com/a", std::nullopt},
      {"https://generativelanguage.googleapis.com/a b", std::nullopt},
      {"https://generativelanguage.googleapis.com/a\r\nX-Injected: 1", std::nullopt},
      {"generativelanguage.googleapis.com/a", std::nullopt},
      {"//generativelanguage.googleapis.com/a", std::nullopt},
      {"/v1beta/files/a", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto hop = first_video_hop(c.url, kGemini);
    // The message takes the address from an accepted hop and the error from a refused one, so
    // neither is read from a result that lacks it.
    ASSERT_EQ(hop.ok(), c.sent.has_value()) << c.url << " -> " << (hop ? hop->url : hop.error());
    if (hop) {
      EXPECT_EQ(hop->url, *c.sent);
      EXPECT_TRUE(hop->keys_go);
    } else {
      // One text serves each refused row, whatever the reason, and it promises that no request
      // went out.
      EXPECT_EQ(hop.error(), "The video address is not one on the Gemini API host; nothing was sent.");
    }
  }
}

TEST(VideoAddress, TheSchemeToMatchIsTheConfiguredOrigins) {
  const std::string fake = "http://127.0.0.1:4100";
  EXPECT_TRUE(first_video_hop(fake + "/v1beta/files/a", fake).ok());
  EXPECT_FALSE(first_video_hop("https://127.0.0.1:4100/v1beta/files/a", fake).ok());
  EXPECT_FALSE(first_video_hop("http://127.0.0.1:4101/v1beta/files/a", fake).ok());
  EXPECT_FALSE(first_video_hop("http://localhost:4100/v1beta/files/a", fake).ok());
  EXPECT_FALSE(first_video_hop(kGemini + "/a", fake).ok());
  // An origin that cannot be parsed matches no address, so a bad setting refuses this download.
  EXPECT_FALSE(first_video_hop(kGemini + "/a", "not an origin").ok());
}

// A redirect may leave the Gemini host, unlike the first address, but the key then stays behind.
// Port 444 on the same host already counts as another origin. Leaving https is refused outright,
// as are a user part and a percent-encoded host.
TEST(VideoAddress, RedirectsKeepTheSchemeAndCarryTheKeyOnlyToTheGeminiOrigin) {
  const std::string from = kGemini + "/v1beta/files/abc:download?alt=media";
  struct Case {
    std::string location;
    std::optional<std::string> next;  // nothing: refused
    bool key = false;
  };
  // Relative locations are resolved against `from`: "blob?x=1" replaces the last path segment and
  // the old query, giving /v1beta/files/blob?x=1, and "//storage.example/v.mp4" takes over https.
  const Case cases[] = {
      {"/v1beta/files/abc/blob", kGemini + "/v1beta/files/abc/blob", true},
      {"blob?x=1", kGemini + "/v1beta/files/blob?x=1", true},
      {kGemini + "/other", kGemini + "/other", true},
      {"https://storage.example/v/abc.mp4?sig=1", "https://storage.example/v/abc.mp4?sig=1", false},
      {"//storage.example/v.mp4", "https://storage.example/v.mp4", false},
      {"https://generativelanguage.googleapis.com.evil.example/a", "https://generativelanguage.googleapis.com.evil.example/a", false},
      {"https://generativelanguage.googleapis.com:444/a", "https://generativelanguage.googleapis.com:444/a", false},
      {"http://generativelanguage.googleapis.com/a", std::nullopt},
      {"http://storage.example/v.mp4", std::nullopt},
      {"https://user@storage.example/v.mp4", std::nullopt},
      {"https://u:p@generativelanguage.googleapis.com/a", std::nullopt},
      {"https://generativelanguage%2Egoogleapis.com/a", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
  };
  for (const Case& c : cases) {
    auto hop = next_video_hop(from, c.location, kGemini);
    ASSERT_EQ(hop.ok(), c.next.has_value()) << c.location << " -> " << (hop ? hop->url : hop.error());
    if (hop) {
      EXPECT_EQ(hop->url, *c.next) << c.location;
      // Checked apart from the address, because a hop to the right place with the wrong key
      // decision must fail too.
      EXPECT_EQ(hop->keys_go, c.key) << c.location;
    }
  }
  // Back to the Gemini origin after another host: the key goes again, to Gemini only.
  auto back = next_video_hop("https://storage.example/v.mp4", kGemini + "/v1beta/files/a", kGemini);
  ASSERT_TRUE(back.ok());
  // The decision rests on where the hop leads, not on where it comes from, so no state has to be
  // carried between redirects.
  EXPECT_TRUE(back->keys_go);
}
