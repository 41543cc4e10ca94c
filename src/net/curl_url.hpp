#pragma once
// Addresses as libcurl parses them, so that what is checked is what is sent.
#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace zirvanta::net {

struct CurlUrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlCleanup>;

/// One part of a parsed address; nothing when it has none.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0);

struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

/// The origin of a parsed address: scheme and host lower-cased, the port with the scheme's
/// default filled in; nothing when a part is missing.
std::optional<Origin> origin_of(CURLU* url);
/// The origin of `address`; nothing when it does not parse.
std::optional<Origin> origin_of(const std::string& address);

}  // namespace zirvanta::net
