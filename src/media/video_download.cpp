#include "media/video_download.hpp"

#include <curl/curl.h>

#include <memory>
#include <optional>

#include "credentials/credential_store.hpp"
#include "media/json_walk.hpp"
#include "media/video.hpp"
#include "net/curl_url.hpp"
#include "net/providers.hpp"

namespace zirvanta::media {

namespace {

constexpr const char* kRefusedAddress = "The video address is not one on the Gemini API host; nothing was sent.";
constexpr const char* kRefusedOpenAiAddress = "The video address is not one on the OpenAI API origin; nothing was sent.";
constexpr const char* kRefusedAnyAddress = "The video address is not one a video may be fetched from; nothing was sent.";
constexpr const char* kRefusedRedirect = "a redirect led to an address the video may not be fetched from";

using net::CurlUrl;
using net::Origin;
using net::url_part;

// The origin of a parsed address; nothing when it carries a user or password, or lacks a host.
std::optional<Origin> origin_of(CURLU* handle) {
  if (url_part(handle, CURLUPART_USER) || url_part(handle, CURLUPART_PASSWORD)) return std::nullopt;
  std::optional<Origin> origin = net::origin_of(handle);
  if (!origin || origin->host.empty()) return std::nullopt;
  return origin;
}

// libcurl decodes percent escapes in a host; the check wants the host as written, so an authority
// holding one is refused before parsing. This only ever refuses more.
bool authority_has_escape(const std::string& text) {
  std::size_t start = text.find(':');
  if (text.rfind("//", 0) == 0) start = 0;
  else if (start == std::string::npos || text.find_first_of("/?#") < start) return false;  // relative: no authority
  else ++start;
  start = text.find_first_not_of("/\\", start);
  if (start == std::string::npos) return false;
  const std::string authority = text.substr(start, text.find_first_of("/\\?#", start) - start);
  return authority.find('%') != std::string::npos;
}

std::optional<Origin> parse_origin(const std::string& text) {
  CurlUrl handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  return origin_of(handle.get());
}

// Sets `text` on `handle` (resolved against the address it holds) and checks the result.
Result<VideoHop> checked_hop(CURLU* handle, const std::string& text, const std::string& key_origin,
                             bool must_be_key_origin, const char* refusal) {
  const std::optional<Origin> keyed = parse_origin(key_origin);
  if (!keyed || authority_has_escape(text) || curl_url_set(handle, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return Error{refusal};
  }
  const std::optional<Origin> origin = origin_of(handle);
  if (!origin || origin->scheme != keyed->scheme || (must_be_key_origin && *origin != *keyed)) return Error{refusal};
  std::optional<std::string> url = url_part(handle, CURLUPART_URL);
  if (!url) return Error{refusal};
  return VideoHop{std::move(*url), *origin == *keyed};
}

}  // namespace

Result<VideoHop> first_video_hop(const std::string& url, const std::string& key_origin) {
  CurlUrl handle(curl_url());
  if (!handle) return Error{kRefusedAddress};
  return checked_hop(handle.get(), url, key_origin, true, kRefusedAddress);
}

Result<VideoHop> any_video_hop(const std::string& url, const std::string& key_origin) {
  CurlUrl handle(curl_url());
  if (!handle) return Error{kRefusedAnyAddress};
  return checked_hop(handle.get(), url, key_origin, false, kRefusedAnyAddress);
}

Result<VideoHop> next_video_hop(const std::string& from, const std::string& location, const std::string& key_origin) {
  CurlUrl handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, from.c_str(), 0) != CURLUE_OK) return Error{kRefusedRedirect};
  return checked_hop(handle.get(), location, key_origin, false, kRefusedRedirect);
}

Result<std::string> download_video(net::HttpTransport& transport, const std::string& url, const VideoKey& key,
                                   Result<VideoHop> (*first)(const std::string&, const std::string&), std::size_t limit) {
  ZIRVANTA_TRY(hop, first(url, key.origin));
  net::HttpRequest request;
  request.url = hop->url;
  if (hop->keys_go && key.header) request.headers.push_back(*key.header);
  // Every hop is checked as the first one was; the key goes to each hop on its own origin.
  request.redirect_rule = [&key](const std::string& from, const std::string& location) {
    return next_video_hop(from, location, key.origin);
  };

  std::optional<net::ResponseHead> head;
  net::BoundedBody body(limit);
  net::ResponseHandler handler{
      [&](const net::ResponseHead& received) {
        head = received;
        // A video is tens of megabytes: room for all of it at once, not step by step.
        if (received.content_length && *received.content_length <= limit)
          body.bytes().reserve(static_cast<std::size_t>(*received.content_length));
        return is_success(received.status);  // the body of any other answer is never read
      },
      [&](std::string_view chunk) { return body.append(chunk); }};
  Result<long> sent = transport.send(request, handler);
  if (!head) return Error{"Failed to connect: " + (sent ? std::string("no answer") : sent.error())};
  if (body.overlong()) return Error{"Failed to read bytes: " + net::overlong_answer_text(limit)};
  if (!sent && is_success(head->status)) return Error{"Failed to read bytes: " + sent.error()};
  if (!is_success(head->status)) return Error{"Download failed: Status " + net::status_text(head->status)};
  return std::move(body.bytes());
}

namespace {

// The video at `url` fetched with `provider`'s stored key, which goes only to the provider's origin.
Result<std::string> keyed_video_bytes(const Services& services, const std::string& url, const net::Provider& provider) {
  std::optional<std::string> key = stored_video_key(*services.credentials, provider);
  if (!key) return Error{"API Key not found"};
  const VideoKey own{services.endpoints.*provider.origin, net::key_header(provider.route, *key)};
  return download_video(*services.http, url, own, &first_video_hop);
}

}  // namespace

Result<std::string> proxy_video_bytes(const Services& services, const std::string& url, const std::string& provider_id) {
  const net::Provider& openai = *net::find_provider("openai");
  const net::Provider& gemini = *net::find_provider("gemini");
  const std::string& openai_origin = services.endpoints.*openai.origin;
  if (provider_id == kNoKeyProvider) return download_video(*services.http, url, VideoKey{openai_origin, std::nullopt}, &any_video_hop);
  // A video on the Gemini host is fetched with the Gemini key whoever asks for it, and so is one
  // asked for by any other provider than OpenAI.
  if (net::find_provider(provider_id) == &openai && !first_video_hop(url, services.endpoints.*gemini.origin)) {
    if (!first_video_hop(url, openai_origin)) return Error{kRefusedOpenAiAddress};
    return keyed_video_bytes(services, url, openai);
  }
  return keyed_video_bytes(services, url, gemini);
}

}  // namespace zirvanta::media
