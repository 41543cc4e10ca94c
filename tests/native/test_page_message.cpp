// Page messages read into calls, and the navigation verdict: both pure, so the hostile shapes
// are tried here without a window.
#include <gtest/gtest.h>

#include <string>

#include "platform/navigation.hpp"
#include "platform/page_json.hpp"
#include "platform/page_message.hpp"
#include "platform/page_restart.hpp"

using namespace zirvanta::platform;

namespace {

// Builds `depth` opening brackets followed by as many closing ones, so nested(2) is "[[]]". With
// '{' and '}' the result stops being JSON beyond one level, because an object needs a text key;
// such a case exercises the depth count alone.
std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

}  // namespace

// The first line break ends the key and the second ends the name; what follows goes into the
// arguments untouched, further line breaks included. Without a second break the three fields come
// back empty, so "k\nno second break" does not even keep its key.
TEST(PageMessage, SplitsTheOneStringFormIntoKeyNameAndArguments) {
  struct Case {
    std::string text, key, name, arguments;
  };
  // The row with a NUL passes its lengths, 10 and 5, because a std::string built from a plain
  // literal would stop at the NUL and the row would no longer test it.
  const Case cases[] = {
      {"k\nplugin:event|emit\n{\"a\":1}", "k", "plugin:event|emit", "{\"a\":1}"},
      {"k\nname\n", "k", "name", ""},
      {"k\nname\n{\"text\":\"two\\nlines\"}\nmore", "k", "name", "{\"text\":\"two\\nlines\"}\nmore"},
      {std::string("k\nna\0me\n{}", 10), "k", std::string("na\0me", 5), "{}"},
      {"k\nno second break", "", "", ""},  // no key: dropped by the caller
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    PageMessage read = split_page_message(c.text);
    EXPECT_EQ(read.key, c.key) << c.text;
    EXPECT_EQ(read.name, c.name) << c.text;
    EXPECT_EQ(read.arguments, c.arguments) << c.text;
  }
}

TEST(PageMessage, EveryHostileMessageBecomesACallOrARejectionText) {
  struct Case {
    const char* what;
    PageMessage message;
    std::string error;  // empty: read into a call
  };
  // The depth error wins over the syntax error: 129 nested '{' are not valid JSON either, yet the
  // answer speaks of the 128 levels. Exactly 128 pass. Brackets inside a text are not counted, and
  // the escaped quote in that row must not be taken for the end of the text. A body that is not
  // base64 is no reason for rejection at this step.
  const Case cases[] = {
      {"plain call", {"k", "get_api_key", R"({"provider":"openai"})", "", std::nullopt}, ""},
      {"no arguments", {"k", "name", "", "", std::nullopt}, ""},
      {"arguments not JSON", {"k", "name", "{", "", std::nullopt}, "The call's arguments are not valid JSON."},
      {"100,000 deep arguments", {"k", "plugin:event|emit", "{\"payload\":" + nested(100000) + "}", "", std::nullopt},
       "The call's arguments are nested deeper than 128 levels."},
      {"deep objects", {"k", "name", nested(129, '{', '}'), "", std::nullopt}, "The call's arguments are nested deeper than 128 levels."},
      {"at the limit", {"k", "name", nested(128), "", std::nullopt}, ""},
      {"brackets inside a text do not count", {"k", "name", "[\"" + std::string(1000, '[') + "\\\"\"]", "", std::nullopt}, ""},
      {"deep headers", {"k", "name", "", nested(500), std::nullopt}, "The call's headers are nested deeper than 128 levels."},
      {"headers not JSON", {"k", "name", "", "{\"path\":", std::nullopt}, "The call's headers are not valid JSON."},
      {"NUL in the name", {"k", std::string("plugin:event\0|emit", 18), "{}", "", std::nullopt}, "The call's command name is not valid text."},
      {"line break in the name", {"k", "a\nb", "{}", "", std::nullopt}, "The call's command name is not valid text."},
      {"invalid UTF-8 in the name", {"k", "stream_text\xFF", "{}", "", std::nullopt}, "The call's command name is not valid text."},
      {"an encoded lone surrogate in the name", {"k", "x\xED\xA0\x80", "{}", "", std::nullopt}, "The call's command name is not valid text."},
      {"bytes that are not base64", {"k", "plugin:fs|write_text_file", "", "{}", std::string("%%%")}, ""},
  };
  for (const Case& c : cases) {
    auto read = read_page_call(c.message);
    if (c.error.empty()) {
      // The streamed text is evaluated only when the expectation fails, so error() is asked for
      // only when the result holds one.
      EXPECT_TRUE(read.ok()) << c.what << ": " << read.error();
    } else {
      // Stops the test if a call was read, because the next line needs an error to compare.
      ASSERT_FALSE(read.ok()) << c.what;
      EXPECT_EQ(read.error(), c.error) << c.what;
    }
  }
}

TEST(PageMessage, CarriesHeadersAndRawBodies) {
  // The fifth field holds the raw body as base64: "aGk=" decodes to the two bytes "hi". With it
  // present the payload is bytes, and the empty arguments text is no error.
  auto read = read_page_call({"k", "plugin:fs|write_text_file", "", R"({"path":"%2Ftmp%2Fa","n":5})", std::string("aGk=")});
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->name, "plugin:fs|write_text_file");
  // The number under "n" is left out, and the percent escapes in the path stay as they came.
  EXPECT_EQ(read->headers, (std::map<std::string, std::string>{{"path", "%2Ftmp%2Fa"}}));  // texts only
  EXPECT_TRUE(read->payload.is_bytes);
  EXPECT_EQ(std::string(read->payload.bytes.begin(), read->payload.bytes.end()), "hi");

  // With no raw body, the payload is the parsed arguments, nested values and null included.
  auto args = read_page_call({"k", "n", R"({"a":[1,{"b":null}]})", "", std::nullopt});
  ASSERT_TRUE(args.ok());
  EXPECT_EQ(args->payload.json, nlohmann::json::parse(R"({"a":[1,{"b":null}]})"));
  EXPECT_EQ(parse_page_json("[1]", "The options").value(), nlohmann::json::array({1}));
}

TEST(Navigation, StaysOnTheAppHandsOutsideAddressesOverAndRefusesTheRest) {
  using V = NavigationVerdict;
  const std::vector<std::string> app = {"app://localhost"};
  struct Case {
    // The braces in the table fill the target, new window, user gesture and first load, in that
    // order.
    NavigationRequest request;
    V verdict;
  };
  const Case cases[] = {
      {{"app://localhost/", false, false, true}, V::allow},
      {{"app://localhost/canvas", false, true, false}, V::allow},
      {{"app://localhost", false, false, false}, V::allow},
      {{"blob:app://localhost/5a1f", false, false, false}, V::allow},
      {{"app://localhost/", true, true, false}, V::refuse},  // no second window of the app
      {{"app://localhost.evil/", false, true, false}, V::refuse},
      {{"https://example.com/", false, true, false}, V::open_outside},
      {{"https://example.com/", true, true, false}, V::open_outside},
      {{"mailto:a@b.c", false, true, false}, V::open_outside},
      {{"tel:123", true, true, false}, V::open_outside},
      {{"https://example.com/", false, false, false}, V::refuse},  // a script, not the user
      {{"file:///etc/hostname", false, true, false}, V::refuse},
      {{"javascript:alert(1)", false, true, false}, V::refuse},
      {{"about:blank", false, false, true}, V::allow},  // the view's first load
      {{"about:blank", false, true, false}, V::refuse},  // a link to it: no bridge, no storage
      {{"about:blank#x", false, false, false}, V::refuse},
      {{"about:config", false, true, true}, V::refuse},
      {{"about:srcdoc", false, false, false}, V::refuse},  // the page makes no frames
      {{"data:text/html,x", false, true, false}, V::refuse},
      {{"", false, false, false}, V::refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(navigation_verdict(c.request, app), c.verdict)
        << c.request.target << (c.request.new_window ? " (new window)" : "") << (c.request.user_gesture ? " (gesture)" : "")
        << (c.request.first_load ? " (first load)" : "");
  }
  // Several origins can count as the app's own, and the port is part of the match: this target
  // fits the second entry.
  EXPECT_EQ(navigation_verdict({"http://localhost:1420/x", false, false, false}, {"app://localhost", "http://localhost:1420"}),
            V::allow);
}

TEST(Navigation, OnlyTheAppsOwnPagesAreShown) {
  const std::vector<std::string> app = {"app://localhost"};
  for (const char* uri : {"app://localhost/", "app://localhost/index.html", "app://localhost", "about:blank"})
    EXPECT_TRUE(may_show_page(uri, app)) << uri;
  for (const char* uri : {"blob:app://localhost/5a1f", "about:srcdoc", "data:text/html,x",
                          "app://localhost.evil/", "https://example.com/", ""})
    EXPECT_FALSE(may_show_page(uri, app)) << uri;
}

TEST(Navigation, OriginsAreSchemeHostAndPort) {
  EXPECT_EQ(origin_of("app://localhost/canvas?x=1"), "app://localhost");
  EXPECT_EQ(origin_of("http://localhost:1420/"), "http://localhost:1420");
  // A text with no scheme gives an empty origin instead of an error.
  EXPECT_EQ(origin_of("not a uri"), "");
}

TEST(PageRestart, ReloadsOnceAndOffersAButtonWhenItEndsAgainSoon) {
  using A = PageRestart::Action;
  // One object serves the whole test, since its answer depends on the crashes reported before. The
  // times are passed in, so nothing waits.
  PageRestart restart;
  // An hour past the clock's zero, so the first crash does not coincide with a default-constructed
  // time point.
  const auto start = PageRestart::Clock::time_point{} + std::chrono::hours(1);
  EXPECT_EQ(restart.on_crash(start), A::reload);
  EXPECT_EQ(restart.on_crash(start + std::chrono::seconds(5)), A::offer_reload);
  EXPECT_EQ(restart.on_crash(start + std::chrono::seconds(10)), A::offer_reload);  // the user reloaded; it ended again
  // The previous crash was 29 minutes 50 seconds earlier. The test pins that gaps of 5 seconds
  // count as soon and that this one does not; it leaves open where the limit lies between them.
  EXPECT_EQ(restart.on_crash(start + std::chrono::minutes(30)), A::reload);       // long after: a fresh start
}
