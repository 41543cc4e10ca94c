/*
 * Checks how a typed API base URL is normalized or refused, how a provider id leads to its base
 * URL, and which characters trimming removes. outcome() flattens a Result into one string, so the
 * tables can list URLs and error texts in the same column. The error texts are written out here in
 * full, so a change of wording in the code under test fails these tests.
 */
#include <gtest/gtest.h>

#include "net/base_url.hpp"
#include "net/text.hpp"

using zirvanta::net::normalize_base_url;
using zirvanta::net::ProviderEndpoints;
using zirvanta::net::resolve_base_url;

namespace {

// For text that does not parse as an absolute URL: blank input, a missing scheme, a space in the
// host, a port above 65535 or malformed UTF-8.
const char* const kInvalid = "Enter a valid API base URL.";
// For text that parses but has no host. "localhost:8080" lands here because "localhost" is read as
// the scheme.
const char* const kNoHost = "API base URL must include a host.";
const char* const kCredentials = "API base URL must not include credentials.";
const char* const kQuery = "API base URL must not include a query or fragment.";
const char* const kScheme = "Use HTTPS, or HTTP only for a local loopback server.";
const char* const kPath = "Enter the API base URL, without /models or /chat/completions.";
// For an id that is not built in and comes without a base URL of its own.
const char* const kGone = "This provider is no longer configured.";

// The result text, or the error text behind "!".
std::string outcome(const zirvanta::Result<std::string>& result) { return result ? *result : "!" + result.error(); }
// The "!" keeps an expected error apart from an expected URL, which starts with its scheme.
std::string fails(const char* text) { return std::string("!") + text; }

}  // namespace

TEST(NormalizeBaseUrl, AppliesTheRulesInTheirOrder) {
  // Some rows differ by one character on purpose. A bare "?" or "#" is refused although nothing
  // follows it, while an empty user before "@" is dropped and accepted. Trailing slashes go before
  // the path ending is compared, without case, so "/v1/Models///" is refused. Only whole segments
  // at the end count: "/v1/mymodels" and "/models/v1" pass. Host case, a default port and dot
  // segments are normalized, but the case of the path is kept.
  const std::pair<const char*, std::string> cases[] = {
      {"https://api.example.com/v1", "https://api.example.com/v1"},
      {"  https://api.example.com/v1 \t\n", "https://api.example.com/v1"},
      {"\u3000\u00a0https://api.example.com/v1\u2028\u0085", "https://api.example.com/v1"},
      {"http://localhost:11434/v1/", "http://localhost:11434/v1"},
      {"http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1"},
      {"http://[::1]:8080", "http://[::1]:8080"},
      {"http://[::1]:8080/v1", "http://[::1]:8080/v1"},
      // Every form the parser turns into a loopback host counts as one.
      {"HTTP://LOCALHOST:1234", "http://localhost:1234"},
      {"http://127.1:8080", "http://127.0.0.1:8080"},
      {"http://0x7f000001/", "http://127.0.0.1"},
      {"http://[0:0:0:0:0:0:0:1]:9000/", "http://[::1]:9000"},
      {"http://192.168.1.10:8080/v1", fails(kScheme)},
      {"http://127.0.0.2/v1", fails(kScheme)},
      {"http://localhost.localdomain/v1", fails(kScheme)},
      {"http://[::2]/", fails(kScheme)},
      {"https://192.168.1.10/v1", "https://192.168.1.10/v1"},
      {"https://localhost/v1", "https://localhost/v1"},
      {"https://user@api.example.com/v1", fails(kCredentials)},
      {"https://:secret@api.example.com/v1", fails(kCredentials)},
      {"https://@api.example.com/v1", "https://api.example.com/v1"},
      {"https://api.example.com/v1?", fails(kQuery)},
      {"https://api.example.com/v1#", fails(kQuery)},
      {"https://api.example.com/v1?a=1#b", fails(kQuery)},
      // One text breaking several rules gets the first rule's text.
      {"http://user@example.com/v1/models?x", fails(kCredentials)},
      {"http://example.com/v1/models?x", fails(kQuery)},
      {"http://example.com/v1/models", fails(kScheme)},
      {"https://example.com/v1/models", fails(kPath)},
      {"https://api.example.com/v1/models/", fails(kPath)},
      {"https://api.example.com/v1/Models///", fails(kPath)},
      {"https://api.example.com/V1/CHAT/COMPLETIONS", fails(kPath)},
      {"https://api.example.com/chat/completions/", fails(kPath)},
      {"https://api.example.com/models", fails(kPath)},
      {"https://api.example.com/v1/models-list", "https://api.example.com/v1/models-list"},
      {"https://api.example.com/models/v1", "https://api.example.com/models/v1"},
      {"https://api.example.com/v1/mymodels", "https://api.example.com/v1/mymodels"},
      {"https://api.example.com/", "https://api.example.com"},
      {"https://api.example.com", "https://api.example.com"},
      {"https://api.example.com/v1//", "https://api.example.com/v1"},
      {"https://api.example.com//", "https://api.example.com"},
      {"https://API.Example.COM:443/V1", "https://api.example.com/V1"},
      {"https://api.example.com:8443/v1", "https://api.example.com:8443/v1"},
      {"https://api.example.com/a/../v1/./", "https://api.example.com/v1"},
      {"https://api.example.com/v1/%2e%2e/v2", "https://api.example.com/v2"},
      {"https://bücher.example/v1", "https://xn--bcher-kva.example/v1"},
      {"https://api.example.com/v 1", "https://api.example.com/v%201"},
      {"ftp://example.com/", fails(kScheme)},
      {"ws://localhost/", fails(kScheme)},
      {"localhost:8080", fails(kNoHost)},
      {"mailto:someone@example.com", fails(kNoHost)},
      {"file:///tmp", fails(kNoHost)},
      {"", fails(kInvalid)},
      {"   ", fails(kInvalid)},
      {"api.example.com/v1", fails(kInvalid)},
      {"https://", fails(kInvalid)},
      {"https://exa mple.com", fails(kInvalid)},
      {"https://example.com:99999", fails(kInvalid)},
      {"https://example.com/\xff", fails(kInvalid)},
  };
  for (const auto& [input, expected] : cases) {
    auto result = normalize_base_url(input);
    EXPECT_EQ(outcome(result), expected) << input;
    if (result) {
      // Normalizing a result again must change nothing, so an already normalized URL can be passed
      // through once more.
      EXPECT_EQ(outcome(normalize_base_url(*result)), *result) << input;
    }
  }
}

TEST(ResolveBaseUrl, BuiltInIdsTakeTheirFixedUrlOthersTheirOwn) {
  ProviderEndpoints endpoints;
  // Columns are the id, the URL given with it, and the outcome. No URL and an empty one differ:
  // std::nullopt means the provider is gone, while "" goes through normalization and is invalid.
  const std::tuple<const char*, std::optional<std::string>, std::string> cases[] = {
      {"openai", std::nullopt, "https://api.openai.com/v1"},
      {"openai", "https://elsewhere.example/v1", "https://api.openai.com/v1"},
      {"groq", "http://bad", "https://api.groq.com/openai/v1"},
      {"deepseek", std::nullopt, "https://api.deepseek.com"},
      {"perplexity", std::nullopt, "https://api.perplexity.ai"},
      {"openrouter", "https://elsewhere.example/v1", "https://openrouter.ai/api/v1"},
      {"OpenAI", std::nullopt, fails(kGone)},
      {"OpenAI", "https://elsewhere.example/v1/", "https://elsewhere.example/v1"},
      {" openai", std::nullopt, fails(kGone)},
      {"claude", std::nullopt, fails(kGone)},
      {"gemini", std::nullopt, fails(kGone)},
      {"custom:0b7c", std::nullopt, fails(kGone)},
      {"custom:0b7c", "", fails(kInvalid)},
      {"custom:0b7c", "http://example.com/v1", fails(kScheme)},
      {"custom:0b7c", " https://example.com/v1/ ", "https://example.com/v1"},
  };
  for (const auto& [id, base_url, expected] : cases) {
    EXPECT_EQ(outcome(resolve_base_url(endpoints, id, base_url)), expected) << id;
  }
}

// ProviderEndpoints holds the origins; resolve_base_url appends the path belonging to each
// provider, which is nothing for deepseek.
TEST(ResolveBaseUrl, BuiltInUrlsFollowTheEndpoints) {
  ProviderEndpoints fake;
  // With one shared origin, only the appended path tells the results apart.
  fake.openai = fake.groq = fake.deepseek = fake.perplexity = fake.openrouter = "http://127.0.0.1:4010";
  EXPECT_EQ(outcome(resolve_base_url(fake, "openai", std::nullopt)), "http://127.0.0.1:4010/v1");
  EXPECT_EQ(outcome(resolve_base_url(fake, "groq", std::nullopt)), "http://127.0.0.1:4010/openai/v1");
  EXPECT_EQ(outcome(resolve_base_url(fake, "deepseek", std::nullopt)), "http://127.0.0.1:4010");
  EXPECT_EQ(outcome(resolve_base_url(fake, "openrouter", "https://x.example")), "http://127.0.0.1:4010/api/v1");
}

// Only the ends are trimmed; white space inside the text stays. U+200B stays as well, as Unicode
// does not class it as white space.
TEST(TrimUnicodeWhitespace, TrimsWhiteSpaceCodePointsOnly) {
  using zirvanta::net::trim_unicode_whitespace;
  // The malformed row starts with an overlong encoding of a space (C0 A0) and ends with a lead
  // byte lacking its continuation. A lenient decoder would trim the former; here both must
  // survive.
  const std::pair<const char*, const char*> cases[] = {
      {" \t\r\n\v\f key \u00a0", "key"},
      {"\u0085\u1680\u2000\u200a\u2029\u202f\u205f\u3000key\u3000", "key"},
      {"\ufeffkey\ufeff", "\ufeffkey\ufeff"},  // a byte-order mark is no white space
      {"\u200bkey", "\u200bkey"},
      {"k e y", "k e y"},
      {"\xc0\xa0key\xc2", "\xc0\xa0key\xc2"},  // malformed bytes stay
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(trim_unicode_whitespace(input), expected) << input;
}
