/*
 * Reads parts out of addresses parsed by libcurl and reduces an address to an origin that can be
 * compared with ==.
 */
#include "net/curl_url.hpp"

#include "net/text.hpp"

namespace zirvanta::net {

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return std::nullopt;
  // libcurl allocated the text, so it is copied and then released with curl_free.
  std::string copy(text);
  curl_free(text);
  return copy;
}

std::optional<Origin> origin_of(CURLU* url) {
  auto scheme = url_part(url, CURLUPART_SCHEME);
  auto host = url_part(url, CURLUPART_HOST);
  // An https address without a port gives "443" here.
  auto port = url_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return Origin{ascii_lower(*scheme), ascii_lower(*host), *port};
}

std::optional<Origin> origin_of(const std::string& address) {
  CurlUrl url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return std::nullopt;
  return origin_of(url.get());
}

}  // namespace zirvanta::net
