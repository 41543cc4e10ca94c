#include "credentials/verification.hpp"

#include "net/providers.hpp"
#include "net/url.hpp"

namespace zirvanta::credentials {

std::optional<net::HttpRequest> key_check_request(const net::ProviderEndpoints& endpoints, std::string_view provider,
                                                  const std::string& key) {
  // Only the ids themselves: an alias names no key to check.
  const net::Provider* record = net::find_provider(provider);
  if (!record || record->id != provider || !record->checks_key) return std::nullopt;
  const std::string models = net::api_root(endpoints, *record) + "/models";
  net::HttpRequest request;
  if (record->route == net::ProviderRoute::kGemini) {
    // The key goes into the query as typed; the URL parser escapes it as any query.
    auto url = net::Url::parse(models + "?key=" + key);
    if (!url) return std::nullopt;
    request.url = url->serialize();
    request.query_carries_key = true;
    return request;
  }
  request.url = models;
  net::add_key_headers(request, record->route, key);
  return request;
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
  return net::is_success(status);
}

}  // namespace zirvanta::credentials
