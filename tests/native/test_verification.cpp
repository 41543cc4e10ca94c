// The key check of the built-in providers, against a fake provider on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>

#include "credentials/verification.hpp"
#include "support/fake_provider.hpp"

namespace {

using zirvanta::credentials::check_provider_key;
using zirvanta::net::make_curl_transport;
using zirvanta::net::ProviderEndpoints;
using zirvanta::testing::FakeAnswer;
using zirvanta::testing::FakeProvider;

// Every provider origin on the one fake.
ProviderEndpoints endpoints_on(const std::string& origin) {
  ProviderEndpoints endpoints;
  endpoints.openai = endpoints.groq = endpoints.deepseek = endpoints.perplexity = endpoints.openrouter =
      endpoints.anthropic = endpoints.gemini = endpoints.local_model_server = origin;
  return endpoints;
}

}  // namespace

TEST(CheckProviderKey, SendsEachProvidersOwnRequest) {
  struct Case {
    const char* provider;
    const char* path;
    // std::nullopt means that the header must be absent altogether, which an empty value would not
    // satisfy.
    std::optional<std::string> authorization, api_key, anthropic_version, query;
  };
  const Case cases[] = {
      {"groq", "/openai/v1/models", "Bearer k-1", std::nullopt, std::nullopt, ""},
      {"openai", "/v1/models", "Bearer k-1", std::nullopt, std::nullopt, ""},
      {"claude", "/v1/models", std::nullopt, "k-1", "2023-06-01", ""},
      {"gemini", "/v1beta/models", std::nullopt, std::nullopt, std::nullopt, "key=k-1"},
      {"deepseek", "/models", "Bearer k-1", std::nullopt, std::nullopt, ""},
      {"perplexity", "/models", "Bearer k-1", std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // A new fake for each row, so that the count of one request below covers this provider alone.
    FakeProvider fake;
    fake.on("GET", c.path, FakeAnswer::json(200, R"({"data":[]})"));
    auto transport = make_curl_transport();
    EXPECT_TRUE(check_provider_key(*transport, endpoints_on(fake.origin()), c.provider, "k-1")) << c.provider;
    auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 1u) << c.provider;
    EXPECT_EQ(seen[0].method, "GET") << c.provider;
    EXPECT_EQ(seen[0].path, c.path) << c.provider;
    EXPECT_EQ(seen[0].query, c.query) << c.provider;
    EXPECT_EQ(seen[0].header("authorization"), c.authorization) << c.provider;
    EXPECT_EQ(seen[0].header("x-api-key"), c.api_key) << c.provider;
    EXPECT_EQ(seen[0].header("anthropic-version"), c.anthropic_version) << c.provider;
    // The Gemini key travels in the query, so it must not appear in Google's key header as well.
    EXPECT_FALSE(seen[0].has_header("x-goog-api-key")) << c.provider;
    EXPECT_FALSE(seen[0].has_header("content-type")) << c.provider;
    EXPECT_EQ(seen[0].body, "") << c.provider;
  }
}

// Only the status after any redirects counts: a 2xx passes even when its body reports an error, as
// in the first row.
TEST(CheckProviderKey, TheFinalStatusDecides) {
  struct Case {
    int status;
    const char* body_or_location;  // a redirect's target path, else the body
    bool works;
  };
  const Case cases[] = {
      {200, R"({"error":{"message":"invalid key"}})", true},
      {204, "", true},
      {299, "", true},
      {301, "/v1/moved", true},
      {307, "/v1/moved", true},
      {302, "/v1/gone", false},  // nothing is scripted there: 404
      {401, R"({"error":"bad key"})", false},
      {403, "{}", false},
      {429, "{}", false},
      {500, "{}", false},
      {300, "", false},
  };
  for (const auto& c : cases) {
    FakeProvider fake;
    // 300 stays outside the range and is served as a plain answer without a target. It then fails
    // because it is not a 2xx.
    bool redirect = c.status >= 301 && c.status <= 308;
    fake.on("GET", "/v1/models",
            redirect ? FakeAnswer::redirect(c.status, fake.url(c.body_or_location)) : FakeAnswer::json(c.status, c.body_or_location));
    fake.on("GET", "/v1/moved", FakeAnswer::json(200, "{}"));
    auto transport = make_curl_transport();
    EXPECT_EQ(check_provider_key(*transport, endpoints_on(fake.origin()), "openai", "k-1"), c.works) << c.status;
    if (redirect) {
      // Also holds for the 302 row: its target was asked once, with the key, and its 404 made the
      // check fail.
      auto moved = fake.requests_to(c.body_or_location);
      ASSERT_EQ(moved.size(), 1u) << c.status;
      EXPECT_EQ(moved[0].header("authorization"), "Bearer k-1") << "the same origin keeps the key";
    }
  }
}

// The 401 answers make each check false, so what matters here is the recorded requests: inner
// spaces survive in a header, and an empty key is still sent, as "key=".
TEST(CheckProviderKey, SendsTheKeyAsGiven) {
  FakeProvider fake;
  fake.on("GET", "/v1/models", FakeAnswer::json(401, "{}"));
  fake.on("GET", "/v1beta/models", FakeAnswer::json(401, "{}"));
  auto transport = make_curl_transport();
  auto endpoints = endpoints_on(fake.origin());
  EXPECT_FALSE(check_provider_key(*transport, endpoints, "claude", "sk  ant"));
  EXPECT_FALSE(check_provider_key(*transport, endpoints, "gemini", ""));
  EXPECT_FALSE(check_provider_key(*transport, endpoints, "gemini", "a b'c"));
  auto seen = fake.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].header("x-api-key"), "sk  ant");
  EXPECT_EQ(seen[1].query, "key=");
  EXPECT_EQ(seen[2].query, "key=a%20b%27c");  // the URL parser's query escaping
}

TEST(CheckProviderKey, OtherIdsAndUnsendableKeysSendNothing) {
  FakeProvider fake;
  // The path that several providers share answers 200, so a wrongly accepted id such as "OpenAI"
  // would come back true and not just fail for want of a script.
  fake.on("GET", "/v1/models", FakeAnswer::json(200, "{}"));
  auto transport = make_curl_transport();
  auto endpoints = endpoints_on(fake.origin());
  // "anthropic" and "google" are accepted as names for title requests but not here, where only
  // "claude" and "gemini" are known.
  for (const char* provider : {"openrouter", "Claude", "OpenAI", "anthropic", "google", "ollama", "custom:1", " openai", ""}) {
    EXPECT_FALSE(check_provider_key(*transport, endpoints, provider, "k-1")) << provider;
  }
  // A line break inside a header value would begin a header of its own. Such a key must be refused
  // before the request leaves, which the count of zero confirms.
  EXPECT_FALSE(check_provider_key(*transport, endpoints, "openai", "k-1\nX-Injected: 1"));
  EXPECT_FALSE(check_provider_key(*transport, endpoints, "claude", "k-1\r"));
  EXPECT_EQ(fake.request_count(), 0u);
}

TEST(CheckProviderKey, AnUnreachableProviderIsFalse) {
  std::string origin;
  {
    // Started only to obtain a port that was free. The fake is destroyed at the end of the block,
    // so the origin then names a port where nothing should be listening.
    FakeProvider gone;
    origin = gone.origin();
  }
  auto transport = make_curl_transport();
  EXPECT_FALSE(check_provider_key(*transport, endpoints_on(origin), "openai", "k-1"));
  EXPECT_FALSE(check_provider_key(*transport, endpoints_on(origin), "gemini", "k-1"));
}
