#include "credentials/verification.hpp"

#include "net/url.hpp"

namespace zirvanta::credentials {

namespace {

net::HttpRequest bearer_get(std::string url, const std::string& key) {
  net::HttpRequest request;
  request.url = std::move(url);
  request.headers.push_back({"Authorization", "Bearer " + key, true});
  return request;
}

}  // namespace

std::optional<net::HttpRequest> key_check_request(const net::ProviderEndpoints& endpoints, std::string_view provider,
                                                  const std::string& key) {
  if (provider == "groq") return bearer_get(endpoints.groq + "/openai/v1/models", key);
  if (provider == "openai") return bearer_get(endpoints.openai + "/v1/models", key);
  if (provider == "deepseek") return bearer_get(endpoints.deepseek + "/models", key);
  if (provider == "perplexity") return bearer_get(endpoints.perplexity + "/models", key);
  if (provider == "claude") {
    net::HttpRequest request;
    request.url = endpoints.anthropic + "/v1/models";
    request.headers.push_back({"x-api-key", key, true});
    request.headers.push_back({"anthropic-version", "2023-06-01", false});
    return request;
  }
  if (provider == "gemini") {
    // The key goes into the query as typed; the URL parser escapes it as any query.
    auto url = net::Url::parse(endpoints.gemini + "/v1beta/models?key=" + key);
    if (!url) return std::nullopt;
    net::HttpRequest request;
    request.url = url->serialize();
    request.query_carries_key = true;
    return request;
  }
  return std::nullopt;
}

bool check_provider_key(net::HttpTransport& transport, const net::ProviderEndpoints& endpoints,
                        std::string_view provider, const std::string& key) {
  auto request = key_check_request(endpoints, provider, key);
  if (!request) return false;
  long status = 0;
  // The head decides; ending the transfer there leaves the body unread.
  net::ResponseHandler handler{
      [&](const net::ResponseHead& head) {
        status = head.status;
        return false;
      },
      [](std::string_view) { return false; },
  };
  transport.send(*request, handler);
  return status >= 200 && status <= 299;
}

}  // namespace zirvanta::credentials
