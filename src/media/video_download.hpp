#pragma once
// The download of a video on the Gemini API host with the stored key. Every address is parsed
// once by libcurl and that parsed form is both checked and sent; redirects are followed here, one
// hop at a time, so the key header goes only to the Gemini origin.
#include <string>

#include "dispatch/services.hpp"
#include "net/http.hpp"
#include "platform/result.hpp"

namespace zirvanta::media {

inline constexpr int kVideoRedirectLimit = 10;

/// An address the download may go to, as libcurl writes it back, and whether the key may go with it.
struct VideoHop {
  std::string url;
  bool gemini_origin = false;
};

/// The first address: the scheme of the configured Gemini origin (https when shipped), its host
/// written exactly (no percent escapes), its port, and no user or password.
Result<VideoHop> first_video_hop(const std::string& url, const std::string& gemini_origin);
/// Where a redirect from `from` to `location` (absolute or relative) leads: the Gemini origin's
/// scheme and no user or password on every hop, any host.
Result<VideoHop> next_video_hop(const std::string& from, const std::string& location, const std::string& gemini_origin);

/// The whole body of the video at `url`, or the download's error text.
Result<std::string> download_video(net::HttpTransport& transport, const std::string& url, const std::string& key,
                                   const std::string& gemini_origin);

/// The bytes of the video at `url`, fetched with the stored Gemini (else Google) key.
Result<std::string> proxy_video_bytes(const Services& services, const std::string& url);

}  // namespace zirvanta::media
