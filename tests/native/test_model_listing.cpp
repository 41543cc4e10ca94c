// The model listing of OpenAI-compatible providers: the items' mapping and the answer shapes as
// tables, the requests and error texts against a fake provider on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>

#include "credentials/memory_store.hpp"
#include "credentials/model_listing.hpp"
#include "support/fake_provider.hpp"

namespace {

using zirvanta::Result;
using zirvanta::credentials::CredentialResult;
using zirvanta::credentials::CredentialStore;
using zirvanta::credentials::Done;
using zirvanta::credentials::fetch_openai_compatible_models;
using zirvanta::credentials::list_configured_models;
using zirvanta::credentials::map_remote_model;
using zirvanta::credentials::MemoryCredentialStore;
using zirvanta::credentials::models_from_body;
using zirvanta::credentials::RemoteModel;
using zirvanta::credentials::remote_models_json;
using zirvanta::credentials::verify_openai_compatible;
using zirvanta::net::make_curl_transport;
using zirvanta::net::ProviderEndpoints;
using zirvanta::testing::FakeAnswer;
using zirvanta::testing::FakeProvider;

// The page's answer, or the error text behind "!".
std::string outcome(const Result<std::vector<RemoteModel>>& result) {
  // Folding both outcomes into one string lets a table hold successes and failures side by side. A
  // JSON list starts with "[", so the "!" cannot be confused with one.
  return result ? remote_models_json(*result) : "!" + result.error();
}

// Expected when the body does not parse as JSON, be it HTML, empty, cut short, followed by extra
// text or holding a bad UTF-8 byte.
const std::string kInvalid = "!The provider returned an invalid models response.";
// Expected when the body is valid JSON but holds no model list in an accepted place.
const std::string kNoShape = "!This provider does not expose an OpenAI-compatible /models response.";
// Expected when no HTTP response came back, including when the request could not be sent at all.
const std::string kUnreachable = "!Could not reach the provider.";

// Counts the reads, to show which listings never look a key up.
class CountingStore : public MemoryCredentialStore {
 public:
  // Public so that a test can compare it between calls. It counts lookups, whether or not a key is
  // found.
  int reads = 0;

 protected:
  // Overrides the hook beneath the store's public interface, counts, then hands over to the
  // in-memory store, so lookups behave as usual.
  CredentialResult<std::string> read(const std::string& provider) override {
    ++reads;
    return MemoryCredentialStore::read(provider);
  }
};

}  // namespace

// Leading "models/" is stripped from the id as often as it repeats, but not from the middle
// ("a/models/b" stays) nor from the name. A non-string id falls back to the name; an empty id, or
// one empty after stripping, does not, and the item is dropped. The context length must be an
// unsigned integer: 18446744073709551615 is the largest 64-bit value and is kept, while one more
// is parsed as floating point and becomes null, as do 8192.0 and -1.
TEST(MapRemoteModel, TakesIdNameAndContextLength) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"id":"gpt-4o","name":"GPT-4o","context_length":128000})",
       R"({"id":"gpt-4o","name":"GPT-4o","contextLength":128000})"},
      {R"({"id":"gpt-4o"})", R"({"id":"gpt-4o","name":"gpt-4o","contextLength":null})"},
      {R"({"name":"only-name"})", R"({"id":"only-name","name":"only-name","contextLength":null})"},
      {R"({"id":"models/models/gemini-pro"})", R"({"id":"gemini-pro","name":"gemini-pro","contextLength":null})"},
      {R"({"id":"a/models/b"})", R"({"id":"a/models/b","name":"a/models/b","contextLength":null})"},
      {R"({"id":5,"name":"models/gemini-pro"})", R"({"id":"gemini-pro","name":"models/gemini-pro","contextLength":null})"},
      {R"({"id":"x","name":7})", R"({"id":"x","name":"x","contextLength":null})"},
      {R"({"id":"x","context_length":8192})", R"({"id":"x","name":"x","contextLength":8192})"},
      {R"({"id":"x","context_length":0})", R"({"id":"x","name":"x","contextLength":0})"},
      {R"({"id":"x","context_length":18446744073709551615})",
       R"({"id":"x","name":"x","contextLength":18446744073709551615})"},
      {R"({"id":"x","context_length":18446744073709551616})", R"({"id":"x","name":"x","contextLength":null})"},
      {R"({"id":"x","context_length":8192.0})", R"({"id":"x","name":"x","contextLength":null})"},
      {R"({"id":"x","context_length":8.192e3})", R"({"id":"x","name":"x","contextLength":null})"},
      {R"({"id":"x","context_length":-1})", R"({"id":"x","name":"x","contextLength":null})"},
      {R"({"id":"x","context_length":"8192"})", R"({"id":"x","name":"x","contextLength":null})"},
      {R"({"id":"x","context_length":null})", R"({"id":"x","name":"x","contextLength":null})"},
      {R"({"id":"é \"q\""})", R"({"id":"é \"q\"","name":"é \"q\"","contextLength":null})"},
      // Skipped: no usable id.
      {R"({"id":"","name":"has a name"})", nullptr},
      {R"({"id":"models/","name":"has a name"})", nullptr},
      {R"({"id":"models/models/"})", nullptr},
      {R"({"id":null})", nullptr},
      {R"({})", nullptr},
      {R"("gpt-4o")", nullptr},
      {R"(42)", nullptr},
      {R"(["id","x"])", nullptr},
  };
  for (const auto& [item, expected] : cases) {
    auto model = map_remote_model(nlohmann::json::parse(item));
    // A null expectation marks an item that must be skipped.
    if (!expected) {
      EXPECT_FALSE(model) << item;
    } else {
      // Must be an ASSERT, because the next line dereferences the model.
      ASSERT_TRUE(model) << item;
      // The serializer takes a list, so a single model is wrapped in one and the expected object
      // gets brackets around it.
      EXPECT_EQ(remote_models_json({*model}), std::string("[") + expected + "]") << item;
    }
  }
}

// An array under "data" wins, then an array under "models", then a top-level array. What counts is
// being an array: {"data":{}} or a null there moves on to "models", while an empty "data" list is
// already a valid answer.
TEST(ModelsFromBody, AcceptsTheThreeShapesInOrder) {
  const std::pair<const char*, std::string> cases[] = {
      {R"({"data":[]})", "[]"},
      {R"({"data":[{"id":"a"},{"id":"b"}]})",
       R"([{"id":"a","name":"a","contextLength":null},{"id":"b","name":"b","contextLength":null}])"},
      {R"({"data":[{"id":"a"}],"models":[{"id":"b"}]})", R"([{"id":"a","name":"a","contextLength":null}])"},
      {R"({"data":{},"models":[{"id":"b"}]})", R"([{"id":"b","name":"b","contextLength":null}])"},
      {R"({"data":null,"models":[{"name":"models/g"}]})", R"([{"id":"g","name":"models/g","contextLength":null}])"},
      {R"({"data":"x","models":[]})", "[]"},
      {R"([{"id":"z"},{"id":"a"}])",
       R"([{"id":"z","name":"z","contextLength":null},{"id":"a","name":"a","contextLength":null}])"},
      // Kept in the provider's order, duplicates too; unusable items skipped.
      {R"({"data":["text",3,{"id":"d"},{"id":""},{"id":"d","name":"D"}]})",
       R"([{"id":"d","name":"d","contextLength":null},{"id":"d","name":"D","contextLength":null}])"},
      {R"({"data":null,"models":null})", kNoShape},
      {R"({"object":"list"})", kNoShape},
      {R"({})", kNoShape},
      {R"("models")", kNoShape},
      {R"(null)", kNoShape},
      {R"(12)", kNoShape},
      {"<!doctype html><html><body>Hello</body></html>", kInvalid},
      {"", kInvalid},
      {R"({"data":[]} trailing)", kInvalid},
      {"{\"data\":[{\"id\":\"\xff\"}]}", kInvalid},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(outcome(models_from_body(body)), expected) << body;
}

// The base URL already ends in /api/v1, and the listing appends just /models to it.
TEST(FetchOpenAiCompatibleModels, SendsOneBearerGetToModels) {
  FakeProvider fake;
  fake.on("GET", "/api/v1/models", FakeAnswer::json(200, R"({"data":[{"id":"m","context_length":4096}]})"));
  auto transport = make_curl_transport();
  EXPECT_EQ(outcome(fetch_openai_compatible_models(*transport, fake.url("/api/v1"), "sk-1")),
            R"([{"id":"m","name":"m","contextLength":4096}])");
  auto seen = fake.requests();
  // Guards the indexing below and shows that one listing costs one request.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/api/v1/models");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer sk-1");
  // A GET without a body should not announce a content type.
  EXPECT_FALSE(seen[0].has_header("content-type"));
  EXPECT_EQ(seen[0].body, "");
}

// A status outside the 2xx range yields the code, its reason phrase and the body; 599 has no known
// phrase and gets a placeholder. In the quoted body a byte that is not UTF-8 turns into U+FFFD,
// the bytes EF BF BD. An error body that breaks off is dropped whole, leaving nothing after the
// colon. A 2xx answer goes to the body parser, so an empty 204 counts as an invalid response.
TEST(FetchOpenAiCompatibleModels, ErrorTexts) {
  struct Case {
    FakeAnswer answer;
    std::string expected;
  };
  const Case cases[] = {
      {FakeAnswer::json(401, R"({"error":{"message":"Invalid API key"}})"),
       R"(!Provider rejected the API key (401 Unauthorized): {"error":{"message":"Invalid API key"}})"},
      {FakeAnswer::text(404, "not here"), "!Provider rejected the API key (404 Not Found): not here"},
      {FakeAnswer::text(500, ""), "!Provider rejected the API key (500 Internal Server Error): "},
      {FakeAnswer::text(302, "no location"), "!Provider rejected the API key (302 Found): no location"},
      {FakeAnswer::text(599, "odd"), "!Provider rejected the API key (599 <unknown status code>): odd"},
      {FakeAnswer::text(403, "bad \xff byte"), "!Provider rejected the API key (403 Forbidden): bad \xEF\xBF\xBD byte"},
      {FakeAnswer::cut_off(401, "the whole error text", 5), "!Provider rejected the API key (401 Unauthorized): "},
      {FakeAnswer::text(200, "<html>sign in</html>", "text/html"), kInvalid},
      {FakeAnswer::cut_off(200, R"({"data":[{"id":"a"}]})", 8), kInvalid},
      {FakeAnswer::json(200, R"({"models":{}})"), kNoShape},
      {FakeAnswer::json(204, ""), kInvalid},
  };
  for (const auto& c : cases) {
    // A fresh provider for each row, so no answer registered for an earlier row can be served
    // again.
    FakeProvider fake;
    fake.on("GET", "/v1/models", c.answer);
    auto transport = make_curl_transport();
    EXPECT_EQ(outcome(fetch_openai_compatible_models(*transport, fake.url("/v1"), "sk-1")), c.expected)
        << c.answer.status;
  }
}

TEST(FetchOpenAiCompatibleModels, NoResponseIsUnreachable) {
  std::string origin;
  {
    FakeProvider gone;
    // The origin is copied out while the provider lives. Leaving the block destroys it, so the
    // request below goes to an address where it no longer answers.
    origin = gone.origin();
  }
  auto transport = make_curl_transport();
  EXPECT_EQ(outcome(fetch_openai_compatible_models(*transport, origin + "/v1", "sk-1")), kUnreachable);

  FakeProvider fake;
  // A line break inside the key would split the Authorization header. The call fails before
  // anything is sent, which the request count confirms.
  EXPECT_EQ(outcome(fetch_openai_compatible_models(*transport, fake.url("/v1"), "sk\n1")), kUnreachable);
  EXPECT_EQ(fake.request_count(), 0u);
}

// Rows pairing "not a url" with a bad key show that the key is judged first. It is trimmed,
// Unicode spaces included, and measured in bytes: "abcd" has four and is refused, "abcde" has five
// and passes, and two two-byte letters make four. The URL rules come next: it must parse, must not
// end in the endpoint path, and plain HTTP is refused for a host that is not loopback.
TEST(VerifyOpenAiCompatible, ChecksTheKeyThenTheUrlThenLists) {
  FakeProvider fake;
  fake.on("GET", "/v1/models", FakeAnswer::json(200, R"({"data":[{"id":"m"}]})"));
  auto transport = make_curl_transport();
  const std::string base = fake.url("/v1");
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {base, "  abcd  ", "!Enter a valid API key."},
      {"not a url", "\u3000abcd\u00a0", "!Enter a valid API key."},
      {"not a url", "", "!Enter a valid API key."},
      {"not a url", "\u00e9\u00e9", "!Enter a valid API key."},  // four bytes
      {"not a url", "abcde", "!Enter a valid API base URL."},
      {base + "/models", "abcde", "!Enter the API base URL, without /models or /chat/completions."},
      {"http://192.0.2.1/v1", "abcde", "!Use HTTPS, or HTTP only for a local loopback server."},
  };
  for (const auto& [base_url, key, expected] : cases) {
    EXPECT_EQ(outcome(verify_openai_compatible(*transport, base_url, key)), expected) << key;
  }
  // The refusals above come from checking the input alone, without contacting the provider,
  // although two rows use its real address.
  EXPECT_EQ(fake.request_count(), 0u);

  // Spaces around the URL and key and the trailing slashes are removed, so the request goes to
  // /v1/models and not /v1///models.
  EXPECT_EQ(outcome(verify_openai_compatible(*transport, "  " + base + "//  ", "  abcde  ")),
            R"([{"id":"m","name":"m","contextLength":null}])");
  // Long enough, but no header may carry it.
  EXPECT_EQ(outcome(verify_openai_compatible(*transport, base, "\u00e9\u00e9\u00e9")), kUnreachable);
  auto seen = fake.requests();
  // The single request belongs to the successful call; the key of three accented letters was
  // stopped before sending.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/v1/models");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer abcde");
}

TEST(ListConfiguredModels, ResolvesTheUrlThenReadsTheStoredKey) {
  FakeProvider fake;
  fake.on("GET", "/api/v1/models", FakeAnswer::json(200, R"({"data":[{"id":"router-model"}]})"));
  fake.on("GET", "/custom/models", FakeAnswer::json(200, R"([{"id":"custom-model"}])"));
  ProviderEndpoints endpoints;
  // The endpoint holds an origin without a path; the listing adds /api/v1/models itself, as the
  // recorded path shows.
  endpoints.openrouter = fake.origin();
  CountingStore store;
  // The leading space is deliberate: it shows below whether the stored key is altered on its way
  // into the header.
  ASSERT_TRUE(store.set("openrouter", " stored-router-key").ok());
  ASSERT_TRUE(store.set("custom:7", "stored-custom-key").ok());
  auto transport = make_curl_transport();

  // A custom provider has no built-in address, so without a URL it is treated as removed.
  EXPECT_EQ(outcome(list_configured_models(*transport, store, endpoints, "custom:1", std::nullopt)),
            "!This provider is no longer configured.");
  EXPECT_EQ(outcome(list_configured_models(*transport, store, endpoints, "custom:1", "ftp://x.example")),
            "!Use HTTPS, or HTTP only for a local loopback server.");
  // Both failures above concern the URL, and neither looked a key up. Storing the two keys did not
  // count as a read either.
  EXPECT_EQ(store.reads, 0);
  // With a usable URL the lookup takes place. Nothing is stored under "custom:1", so the message
  // names that provider and no request follows.
  EXPECT_EQ(outcome(list_configured_models(*transport, store, endpoints, "custom:1", fake.url("/custom"))),
            "!Please set the custom:1 API key in settings.");
  EXPECT_EQ(fake.request_count(), 0u);

  // For a built-in provider the passed URL is ignored: the answer comes from the configured
  // endpoint, not from elsewhere.example.
  EXPECT_EQ(outcome(list_configured_models(*transport, store, endpoints, "openrouter", "https://elsewhere.example")),
            R"([{"id":"router-model","name":"router-model","contextLength":null}])");
  // The trailing slash is dropped before /models is added, and the reply is a bare array, another
  // of the accepted shapes.
  EXPECT_EQ(outcome(list_configured_models(*transport, store, endpoints, "custom:7", fake.url("/custom/"))),
            R"([{"id":"custom-model","name":"custom-model","contextLength":null}])");
  auto seen = fake.requests();
  // Two successful listings, two requests. The order matters below, where the first must carry the
  // router key and the second the custom one.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/api/v1/models");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer  stored-router-key");  // as stored, not trimmed
  EXPECT_EQ(seen[1].path, "/custom/models");
  EXPECT_EQ(seen[1].header("authorization"), "Bearer stored-custom-key");
}
