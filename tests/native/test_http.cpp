// The HTTP layer against fake providers on 127.0.0.1.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/endpoints.hpp"
#include "net/http.hpp"
#include "support/fake_provider.hpp"

namespace {

using zirvanta::net::CurlTransportOptions;
using zirvanta::net::fetch;
using zirvanta::net::HttpHeader;
using zirvanta::net::HttpRequest;
using zirvanta::net::HttpTransport;
using zirvanta::net::lossy_utf8;
using zirvanta::net::make_curl_transport;
using zirvanta::net::RedirectHop;
using zirvanta::net::ResponseHandler;
using zirvanta::net::ResponseHead;
using zirvanta::net::status_text;
using zirvanta::testing::FakeAnswer;
using zirvanta::testing::FakeProvider;

// A limit no answer here reaches.
constexpr std::size_t kWhole = std::size_t{1} << 30;

HttpRequest get(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

std::vector<HttpHeader> key_headers() {
  return {{"Authorization", "Bearer sk-secret", true},
          {"x-api-key", "sk-ant-secret", true},
          {"x-goog-api-key", "AIza-secret", true},
          {"X-Trace", "t-1", false}};
}

// A port on which nothing listens: a fake that has stopped.
int closed_port() {
  FakeProvider gone;
  return gone.port();
}

TEST(HttpStatusText, StandardPhrasesAndUnknownCodes) {
  struct Case {
    long status;
    const char* text;
  } cases[] = {{200, "200 OK"},
               {204, "204 No Content"},
               {301, "301 Moved Permanently"},
               {400, "400 Bad Request"},
               {401, "401 Unauthorized"},
               {403, "403 Forbidden"},
               {404, "404 Not Found"},
               {413, "413 Payload Too Large"},
               {422, "422 Unprocessable Entity"},
               {429, "429 Too Many Requests"},
               {500, "500 Internal Server Error"},
               {502, "502 Bad Gateway"},
               {503, "503 Service Unavailable"},
               {529, "529 <unknown status code>"},
               {299, "299 <unknown status code>"},
               {999, "999 <unknown status code>"}};
  for (const auto& c : cases) EXPECT_EQ(status_text(c.status), c.text);
}

TEST(HttpLossyUtf8, InvalidSequencesBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {{"plain {\"a\":1}", "plain {\"a\":1}"},
               {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
               {std::string("a\0b", 3), std::string("a\0b", 3)},
               {"\x80x", r + "x"},                      // a continuation byte alone
               {"\xC0\xAF", r + r},                     // overlong: neither byte can start or continue
               {"\xE2\x82x", r + "x"},                  // a sequence cut short is one replacement
               {"\xED\xA0\x80", r + r + r},             // a surrogate
               {"\xF4\x90\x80\x80", r + r + r + r},     // beyond U+10FFFF
               {"\xFF\xFE", r + r},
               {"end\xE2\x82", "end" + r},
               // Long ASCII runs around bad bytes, at and across eight-byte steps.
               {"0123456\xFF" "89abcdef", "0123456" + r + "89abcdef"},
               {"01234567\x80", "01234567" + r},
               {"0123456789abcdef\xC3\xA9ghijklmnopqrstuvwxyz", "0123456789abcdef\xC3\xA9ghijklmnopqrstuvwxyz"},
               {"\xC3" "0123456789abcdef", r + "0123456789abcdef"}};
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.bytes), c.text) << c.bytes;
    // The same text without a copy where the bytes are already text.
    std::string storage;
    std::string_view text = zirvanta::net::utf8_text(c.bytes, storage);
    EXPECT_EQ(text, c.text) << c.bytes;
    EXPECT_EQ(text.data() == c.bytes.data(), c.bytes == c.text) << c.bytes;
  }
  EXPECT_EQ(lossy_utf8("0123456789", 4), "0123");
  EXPECT_EQ(lossy_utf8("ab\xC3\xA9", 3), "ab" + r);  // a character cut by the limit
  EXPECT_EQ(lossy_utf8(std::string(3u << 20, 'x')).size(), 1u << 20);
}

TEST(HttpTransport, StatusAndBodyPassThroughUnchanged) {
  FakeProvider fake;
  const std::string bytes("{\"error\":\"\xFF\xFE\"}\0tail", 20);
  struct Case {
    int status;
    std::string body;
  } cases[] = {{200, "{\"ok\":true}"}, {201, ""}, {404, "not here"}, {500, bytes}, {599, "odd"}};
  auto transport = make_curl_transport();
  for (const auto& c : cases) {
    std::string path = "/s" + std::to_string(c.status);
    fake.on("GET", path, FakeAnswer::text(c.status, c.body));
    auto response = fetch(*transport, get(fake.url(path)), kWhole);
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->body, c.body);
  }
}

// A reader may make room for a body whose length the head announces; a chunked body has none.
TEST(HttpTransport, TheHeadCarriesTheAnnouncedLength) {
  FakeProvider fake;
  fake.on("GET", "/sized", FakeAnswer::text(200, std::string(70000, 'v')));
  fake.on("GET", "/empty", FakeAnswer::text(200, ""));
  fake.on("GET", "/chunked", FakeAnswer::pieces(200, {"a", "b"}));
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"/sized", 70000}, {"/empty", 0}, {"/chunked", std::nullopt}};
  auto transport = make_curl_transport();
  for (const auto& [path, length] : cases) {
    std::optional<ResponseHead> head;
    ResponseHandler handler;
    handler.on_head = [&](const ResponseHead& seen) {
      head = seen;
      return true;
    };
    ASSERT_TRUE(transport->send(get(fake.url(path)), handler)) << path;
    ASSERT_TRUE(head) << path;
    EXPECT_EQ(head->content_length, length) << path;
  }
}

TEST(HttpTransport, SendsTheRequestAsGivenWithoutExpectOrAcceptEncoding) {
  FakeProvider fake;
  fake.on("POST", "/v1/chat/completions", FakeAnswer::json(200, "{}"));
  auto transport = make_curl_transport();
  HttpRequest request = get(fake.url("/v1/chat/completions?x=1"));
  request.method = "POST";
  request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer k", true}};
  request.body = std::string(300 * 1024, 'b');  // large enough that libcurl would wait for "100 Continue"
  ASSERT_TRUE(fetch(*transport, request, kWhole));

  HttpRequest untyped = get(fake.url("/v1/chat/completions"));
  untyped.method = "POST";
  untyped.body = "raw";
  ASSERT_TRUE(fetch(*transport, untyped, kWhole));

  auto seen = fake.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].query, "x=1");
  EXPECT_EQ(seen[0].body, *request.body);
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer k");
  EXPECT_FALSE(seen[0].has_header("Expect"));
  EXPECT_FALSE(seen[0].has_header("Accept-Encoding"));
  EXPECT_EQ(seen[1].body, "raw");
  EXPECT_FALSE(seen[1].has_header("Content-Type"));  // no form type made up for a body
}

TEST(HttpTransport, StreamsPiecesAsTheyArrive) {
  FakeProvider fake;
  auto gate = fake.gate();
  FakeAnswer answer = FakeAnswer::pieces(200, {"data: {\"a\":1}\n\n", "data: {\"b\"", ":2}\n\n", "data: [DONE]\n\n"});
  answer.body[1].gate_before = gate;
  fake.on("POST", "/stream", answer);

  std::string received;
  std::string before_gate;
  ResponseHandler handler;
  long head_status = 0;
  handler.on_head = [&](const ResponseHead& head) {
    head_status = head.status;
    return true;
  };
  handler.on_body = [&](std::string_view chunk) {
    received.append(chunk);
    if (before_gate.empty()) {
      before_gate = received;  // the first piece came while the rest was still held back
      gate.open();
    }
    return true;
  };
  HttpRequest request = get(fake.url("/stream"));
  request.method = "POST";
  request.body = "{}";
  auto status = make_curl_transport()->send(request, handler);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 200);
  EXPECT_EQ(head_status, 200);
  EXPECT_EQ(before_gate, "data: {\"a\":1}\n\n");
  EXPECT_EQ(received, answer.whole_body());
}

TEST(HttpTransport, ABodyCutShortIsAnError) {
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "content-length");
    FakeProvider fake;
    fake.on("GET", "/cut", FakeAnswer::cut_off(200, "{\"data\":[1,2,3]}", 8, chunked));
    auto response = fetch(*make_curl_transport(), get(fake.url("/cut")), kWhole);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().rfind("error reading response body: ", 0), 0u) << response.error();
  }
}

TEST(HttpTransport, AReaderThatStopsEndsTheTransfer) {
  FakeProvider fake;
  fake.on("GET", "/long", FakeAnswer::pieces(200, {"one", "two", "three"}));
  ResponseHandler handler;
  std::string received;
  handler.on_body = [&](std::string_view chunk) {
    received.append(chunk);
    return false;
  };
  auto status = make_curl_transport()->send(get(fake.url("/long")), handler);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), zirvanta::net::kAborted);
  EXPECT_EQ(received, "one");
}

TEST(HttpTransport, FetchRefusesASuccessfulBodyPastItsLimitAndCutsAnErrorBody) {
  FakeProvider fake;
  fake.on("GET", "/ten", FakeAnswer::pieces(200, {"01234", "56789"}, "text/plain"));
  fake.on("GET", "/missing", FakeAnswer::pieces(404, {"01234", "56789"}, "text/plain"));
  auto transport = make_curl_transport();
  struct Case {
    std::string path;
    std::size_t limit;
    std::optional<std::string> body;  // nothing: refused with the limit's text
    std::string refusal;
  } cases[] = {
      {"/ten", 10, "0123456789", ""},
      {"/ten", 64, "0123456789", ""},
      {"/ten", 9, std::nullopt, "The provider's answer is longer than 9 bytes; the rest was not read."},
      {"/ten", 3, std::nullopt, "The provider's answer is longer than 3 bytes; the rest was not read."},
      {"/ten", 1, std::nullopt, "The provider's answer is longer than 1 byte; the rest was not read."},
      {"/missing", 7, "0123456", ""},
      {"/missing", 64, "0123456789", ""},
  };
  for (const auto& c : cases) {
    auto response = fetch(*transport, get(fake.url(c.path)), c.limit);
    if (!c.body) {
      ASSERT_FALSE(response) << c.path << " " << c.limit;
      EXPECT_EQ(response.error(), c.refusal);
      continue;
    }
    ASSERT_TRUE(response) << c.limit << ": " << response.error();
    EXPECT_EQ(response->body, *c.body) << c.path << " " << c.limit;
  }
  EXPECT_EQ(zirvanta::net::overlong_answer_text(std::size_t{64} << 20),
            "The provider's answer is longer than 64 MiB; the rest was not read.");
}

// Offers its pieces one by one until the reader stops.
class PiecesTransport : public HttpTransport {
 public:
  explicit PiecesTransport(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
  zirvanta::Result<long> send(const HttpRequest&, const ResponseHandler& handler) override {
    if (!handler.on_head(ResponseHead{200, "", std::nullopt})) return zirvanta::Error{std::string(zirvanta::net::kAborted)};
    for (const std::string& piece : pieces_) {
      ++offered;
      if (!handler.on_body(piece)) return zirvanta::Error{std::string(zirvanta::net::kAborted)};
    }
    return 200;
  }
  std::size_t offered = 0;

 private:
  std::vector<std::string> pieces_;
};

TEST(HttpTransport, FetchStopsReadingAtThePieceThatPassesItsLimit) {
  PiecesTransport endless(std::vector<std::string>(1000, std::string(1024, 'x')));
  auto response = fetch(endless, get("http://127.0.0.1:1/"), 4096 + 1);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), "The provider's answer is longer than 4097 bytes; the rest was not read.");
  EXPECT_EQ(endless.offered, 5u);
}

TEST(HttpTransport, KeyHeadersFollowARedirectOnlyWithinTheOrigin) {
  FakeProvider first;
  FakeProvider second;
  first.on("GET", "/same", FakeAnswer::redirect(302, "/landing"));
  first.on("GET", "/landing", FakeAnswer::json(200, "\"here\""));
  first.on("GET", "/away", FakeAnswer::redirect(307, second.url("/landing")));
  second.on("GET", "/landing", FakeAnswer::redirect(302, first.url("/back")));
  first.on("GET", "/back", FakeAnswer::json(200, "\"back\""));
  auto transport = make_curl_transport();

  HttpRequest same = get(first.url("/same"));
  same.headers = key_headers();
  auto stayed = fetch(*transport, same, kWhole);
  ASSERT_TRUE(stayed) << stayed.error();
  EXPECT_EQ(stayed->body, "\"here\"");
  auto landed = first.requests_to("/landing");
  ASSERT_EQ(landed.size(), 1u);
  EXPECT_EQ(landed[0].header("authorization"), "Bearer sk-secret");
  EXPECT_EQ(landed[0].header("x-api-key"), "sk-ant-secret");
  EXPECT_EQ(landed[0].header("x-goog-api-key"), "AIza-secret");
  EXPECT_EQ(landed[0].header("x-trace"), "t-1");

  HttpRequest away = get(first.url("/away"));
  away.headers = key_headers();
  auto left = fetch(*transport, away, kWhole);
  ASSERT_TRUE(left) << left.error();
  EXPECT_EQ(left->body, "\"back\"");
  auto elsewhere = second.requests();
  ASSERT_EQ(elsewhere.size(), 1u);
  // Once the keys have left the request they do not come back on the way home either.
  auto returned = first.requests_to("/back");
  ASSERT_EQ(returned.size(), 1u);
  for (const auto& seen : {elsewhere[0], returned[0]}) {
    SCOPED_TRACE(seen.path);
    EXPECT_FALSE(seen.has_header("authorization"));
    EXPECT_FALSE(seen.has_header("x-api-key"));
    EXPECT_FALSE(seen.has_header("x-goog-api-key"));
    EXPECT_EQ(seen.header("x-trace"), "t-1");
  }
}

TEST(HttpTransport, ADifferentPortIsAnotherOrigin) {
  FakeProvider first;
  FakeProvider second;
  // Same scheme and host, only the port differs.
  first.on("GET", "/go", FakeAnswer::redirect(301, "http://127.0.0.1:" + std::to_string(second.port()) + "/x"));
  second.on("GET", "/x", FakeAnswer::json(200, "{}"));
  HttpRequest request = get(first.url("/go"));
  request.headers = key_headers();
  ASSERT_TRUE(fetch(*make_curl_transport(), request, kWhole));
  ASSERT_EQ(second.request_count(), 1u);
  EXPECT_FALSE(second.requests()[0].has_header("authorization"));
}

TEST(HttpTransport, RedirectMethodsAndBodies) {
  FakeProvider fake;
  fake.on("POST", "/keep", FakeAnswer::redirect(307, "/target"));
  fake.on("POST", "/see-other", FakeAnswer::redirect(303, "/target"));
  fake.on("POST", "/target", FakeAnswer::json(200, "posted"));
  fake.on("GET", "/target", FakeAnswer::json(200, "got"));
  auto transport = make_curl_transport();
  struct Case {
    const char* path;
    const char* method;
    const char* body;
  } cases[] = {{"/keep", "POST", "{\"a\":1}"}, {"/see-other", "GET", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    HttpRequest request = get(fake.url(c.path));
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = "{\"a\":1}";
    ASSERT_TRUE(fetch(*transport, request, kWhole));
    auto seen = fake.requests().back();
    EXPECT_EQ(seen.path, "/target");
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.body, c.body);
    EXPECT_EQ(seen.has_header("content-type"), std::string(c.method) == "POST");
  }
}

TEST(HttpTransport, RedirectsEndAfterTen) {
  FakeProvider fake;
  fake.on("GET", "/loop", FakeAnswer::redirect(302, "/loop"));
  fake.on("GET", "/once", FakeAnswer::redirect(302, "/loop"));
  HttpRequest request = get(fake.url("/loop?key=AIza-secret"));
  request.query_carries_key = true;
  auto response = fetch(*make_curl_transport(), request, kWhole);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), "error following redirect: more than 10 redirects");
  EXPECT_EQ(fake.request_count(), 11u);  // the first request and ten redirects

  HttpRequest unfollowed = get(fake.url("/once"));
  unfollowed.follow_redirects = false;
  ResponseHead head;
  ResponseHandler handler;
  handler.on_head = [&](const ResponseHead& seen) {
    head = seen;
    return true;
  };
  auto status = make_curl_transport()->send(unfollowed, handler);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 302);
  EXPECT_EQ(head.location, "/loop");
}

TEST(HttpTransport, ARedirectRuleDecidesEachHopAndWhereTheKeysGo) {
  FakeProvider fake;
  fake.on("GET", "/a", FakeAnswer::redirect(302, "/b"));
  fake.on("GET", "/b", FakeAnswer::redirect(302, "/c"));
  fake.on("GET", "/c", FakeAnswer::json(200, "\"c\""));
  fake.on("GET", "/refused", FakeAnswer::redirect(302, "/nowhere"));
  fake.on("GET", "/loop", FakeAnswer::redirect(302, "/loop"));
  std::vector<std::string> asked;
  HttpRequest request = get(fake.url("/a"));
  request.headers = key_headers();
  request.redirect_rule = [&](const std::string& from, const std::string& location) -> zirvanta::Result<RedirectHop> {
    asked.push_back(from + " -> " + location);
    if (location == "/nowhere") return zirvanta::Error{"not there"};
    // The keys stay away from /b and come back for /c: the rule, not the origin, decides.
    return RedirectHop{fake.url(location), location == "/c"};
  };
  auto transport = make_curl_transport();
  auto answer = fetch(*transport, request, kWhole);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->body, "\"c\"");
  EXPECT_EQ(asked, (std::vector<std::string>{fake.url("/a") + " -> /b", fake.url("/b") + " -> /c"}));
  EXPECT_FALSE(fake.requests_to("/b").at(0).has_header("authorization"));
  EXPECT_EQ(fake.requests_to("/c").at(0).header("authorization"), "Bearer sk-secret");
  EXPECT_EQ(fake.requests_to("/c").at(0).header("x-trace"), "t-1");

  // What the rule refuses, and the eleventh redirect, end the request with the cause alone.
  request.url = fake.url("/refused");
  auto refused = fetch(*transport, request, kWhole);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "not there");
  EXPECT_TRUE(fake.requests_to("/nowhere").empty());
  request.url = fake.url("/loop");
  auto looped = fetch(*transport, request, kWhole);
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error(), "more than 10 redirects");
}

TEST(HttpTransport, HeaderValuesWithControlBytesAreNeverSent) {
  FakeProvider fake;
  fake.on("GET", "/v1/models", FakeAnswer::json(200, "{}"));
  auto transport = make_curl_transport();
  const std::string bad_values[] = {"sk-abc\ndef", "sk-abc\r\nX-Injected: 1", std::string("sk\0abc", 6), "sk\x7f",
                                    "sk\x01", "sk-\xC3\xA9"};
  for (const auto& value : bad_values) {
    HttpRequest request = get(fake.url("/v1/models"));
    request.headers = {{"X-Trace", "t"}, {"Authorization", "Bearer " + value, true}};
    auto response = fetch(*transport, request, kWhole);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().find("sk"), std::string::npos) << response.error();
    EXPECT_NE(response.error().find("Authorization"), std::string::npos) << response.error();
  }
  HttpRequest bad_name = get(fake.url("/v1/models"));
  bad_name.headers = {{"X-Bad\nName", "v"}};
  EXPECT_FALSE(fetch(*transport, bad_name, kWhole));
  EXPECT_EQ(fake.request_count(), 0u);

  HttpRequest fine = get(fake.url("/v1/models"));
  fine.headers = {{"Authorization", "Bearer a\tb ~!", true}};
  ASSERT_TRUE(fetch(*transport, fine, kWhole));
  EXPECT_EQ(fake.requests().at(0).header("authorization"), "Bearer a\tb ~!");
}

TEST(HttpTransport, ConnectionErrorsNeverShowAKeyedUrl) {
  const std::string port = std::to_string(closed_port());
  auto transport = make_curl_transport();

  HttpRequest keyed = get("http://127.0.0.1:" + port + "/v1beta/models/m:generateContent?key=AIza-secret");
  keyed.query_carries_key = true;
  auto refused = fetch(*transport, keyed, kWhole);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "error sending request: could not connect to the server");

  HttpRequest plain = get("http://user:pw@127.0.0.1:" + port + "/v1/models");
  auto shown = fetch(*transport, plain, kWhole);
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(),
            "error sending request for url (http://127.0.0.1:" + port + "/v1/models): could not connect to the server");

  HttpRequest unparsable = get("http://127.0.0.1:" + port + "/\n?key=AIza-secret");
  unparsable.query_carries_key = true;
  auto malformed = fetch(*transport, unparsable, kWhole);
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error().find("key="), std::string::npos) << malformed.error();
}

TEST(HttpTransport, AReaderThatThrowsHasItsExceptionAfterTheTransfer) {
  FakeProvider fake;
  fake.on("GET", "/x", FakeAnswer::json(200, "{}"));
  ResponseHandler handler;
  handler.on_body = [](std::string_view) -> bool { throw std::runtime_error("reader failed"); };
  EXPECT_THROW(make_curl_transport()->send(get(fake.url("/x")), handler), std::runtime_error);
}

TEST(HttpTransport, AServerThatFallsSilentEndsInAStallError) {
  FakeProvider fake;
  FakeAnswer answer = FakeAnswer::pieces(200, {"never sent"});
  answer.body[0].gate_before = fake.gate();  // opened only when the fake stops: after the head, silence
  fake.on("GET", "/silent", answer);
  CurlTransportOptions options;
  options.stall_seconds = 1;
  std::string received;
  ResponseHandler handler;
  handler.on_body = [&](std::string_view chunk) {
    received.append(chunk);
    return true;
  };
  auto status = make_curl_transport(options)->send(get(fake.url("/silent")), handler);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "error reading response body: the server sent nothing for 1 second");
  EXPECT_EQ(received, "");
}

TEST(HttpTransport, TlsIsVerified) {
  FakeProvider fake(FakeProvider::Tls);
  fake.on("GET", "/v1/models", FakeAnswer::json(200, "{\"data\":[]}"));
  HttpRequest request = get(fake.url("/v1/models"));
  request.headers = key_headers();

  auto untrusted = fetch(*make_curl_transport(), request, kWhole);
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error(), "error sending request for url (" + fake.url("/v1/models") +
                                   "): the server's TLS certificate could not be verified");
  EXPECT_EQ(fake.request_count(), 0u);

  CurlTransportOptions options;
  options.trusted_pem = fake.certificate_pem();
  auto trusted = fetch(*make_curl_transport(options), request, kWhole);
  ASSERT_TRUE(trusted) << trusted.error();
  EXPECT_EQ(trusted->body, "{\"data\":[]}");
  EXPECT_EQ(fake.requests().at(0).header("authorization"), "Bearer sk-secret");
}

TEST(HttpTransport, LeavingHttpsForHttpIsAnotherOrigin) {
  FakeProvider secure(FakeProvider::Tls);
  FakeProvider plain;
  secure.on("GET", "/down", FakeAnswer::redirect(302, plain.url("/landing")));
  plain.on("GET", "/landing", FakeAnswer::json(200, "{}"));
  CurlTransportOptions options;
  options.trusted_pem = secure.certificate_pem();
  HttpRequest request = get(secure.url("/down"));
  request.headers = key_headers();
  ASSERT_TRUE(fetch(*make_curl_transport(options), request, kWhole));
  ASSERT_EQ(secure.requests().at(0).header("x-api-key"), "sk-ant-secret");
  ASSERT_EQ(plain.request_count(), 1u);
  EXPECT_FALSE(plain.requests()[0].has_header("x-api-key"));
  EXPECT_EQ(plain.requests()[0].header("x-trace"), "t-1");
}

TEST(ProviderEndpoints, TestBuildOverridesReplaceOnlyTheNamedOrigins) {
  const zirvanta::net::ProviderEndpoints shipped;
  EXPECT_EQ(shipped.openai, "https://api.openai.com");
  EXPECT_EQ(shipped.gemini, "https://generativelanguage.googleapis.com");
  EXPECT_EQ(shipped.local_model_server, "http://localhost:11434");

  auto changed = zirvanta::net::override_endpoints(
      shipped, R"({"openai":"http://127.0.0.1:4100/","gemini":"http://127.0.0.1:4101","local_model_server":"http://127.0.0.1:4102"})");
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ(changed->openai, "http://127.0.0.1:4100");
  EXPECT_EQ(changed->gemini, "http://127.0.0.1:4101");
  EXPECT_EQ(changed->local_model_server, "http://127.0.0.1:4102");
  EXPECT_EQ(changed->anthropic, shipped.anthropic);
  EXPECT_EQ(zirvanta::net::endpoints_json(*changed),
            R"({"openai":"http://127.0.0.1:4100","groq":"https://api.groq.com","deepseek":"https://api.deepseek.com",)"
            R"("perplexity":"https://api.perplexity.ai","openrouter":"https://openrouter.ai",)"
            R"("anthropic":"https://api.anthropic.com","gemini":"http://127.0.0.1:4101",)"
            R"("local_model_server":"http://127.0.0.1:4102"})");

  struct Case {
    const char* json;
    const char* error;
  } refused[] = {{"[]", "the provider origins are not a JSON object"},
                 {"{", "the provider origins are not a JSON object"},
                 {R"({"claude":"http://127.0.0.1:1"})", "unknown provider origin `claude`"},
                 {R"({"openai":4100})", "the origin of `openai` is not a text"},
                 {R"({"openai":"127.0.0.1:4100"})", "the origin of `openai` is not an http or https origin"},
                 {R"({"openai":"http://"})", "the origin of `openai` is not an http or https origin"}};
  for (const auto& c : refused) {
    auto result = zirvanta::net::override_endpoints(shipped, c.json);
    ASSERT_FALSE(result) << c.json;
    EXPECT_EQ(result.error(), c.error);
  }
}

}  // namespace
