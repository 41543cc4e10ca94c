#pragma once
// The download of a video: one on the Gemini API host with the stored Gemini key, one on the OpenAI
// origin with the OpenAI key, any other with no key, as the caller's `provider` allows. Every
// address is parsed once by libcurl and that parsed form is both checked and sent; the HTTP layer
// follows the redirects under this file's rule, each hop checked, so a key header goes only to its
// own provider's origin.
#include <optional>
#include <string>

#include "command/services.hpp"
#include "net/http.hpp"
#include "platform/result.hpp"

namespace zirvanta::media {

/// The longest video read: as much as may wait for the page.
inline constexpr std::size_t kVideoAnswerBytes = std::size_t{1} << 30;

/// An address the download may go to, as libcurl writes it back, and whether the key may go with
/// it: the HTTP layer's own hop, so the redirect rule hands it on as it is.
using VideoHop = net::RedirectHop;

/// The header that carries a key, and the one origin it may be sent to.
struct VideoKey {
  std::string origin;
  std::optional<net::HttpHeader> header;  // none: nothing is sent with the requests
};

/// The first address on a provider's own origin (the Gemini or the OpenAI one, https when
/// shipped): its scheme, its host written exactly (no percent escapes), its port, and no user or
/// password.
Result<VideoHop> first_video_hop(const std::string& url, const std::string& key_origin);
/// The first address of a video on any host: the scheme of `key_origin`, no user or password.
Result<VideoHop> any_video_hop(const std::string& url, const std::string& key_origin);
/// Where a redirect from `from` to `location` (absolute or relative) leads: the key's origin's
/// scheme and no user or password on every hop, any host.
Result<VideoHop> next_video_hop(const std::string& from, const std::string& location, const std::string& key_origin);

/// The whole body of the video at `url` (at most `limit` bytes), or the download's error text.
/// `first` is the check of the first address; every hop keeps the scheme of the key's origin.
Result<std::string> download_video(net::HttpTransport& transport, const std::string& url, const VideoKey& key,
                                   Result<VideoHop> (*first)(const std::string&, const std::string&),
                                   std::size_t limit = kVideoAnswerBytes);

/// The `provider` of a download that sends no key at all, to any host.
inline constexpr const char* kNoKeyProvider = "none";

/// The bytes of the video at `url`. For `provider_id` "openai" an address on the OpenAI origin is
/// fetched with the stored OpenAI key; for kNoKeyProvider any address of the providers' scheme
/// is fetched with no key; otherwise (and for an "openai" address on the Gemini host) only the
/// Gemini host is fetched, with the stored Gemini (else Google) key.
Result<std::string> proxy_video_bytes(const Services& services, const std::string& url, const std::string& provider_id);

}  // namespace zirvanta::media
