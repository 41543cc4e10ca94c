#pragma once
// The one HTTP layer of every native provider request (libcurl underneath). A request marks the
// headers and the query member that carry a key: those are never shown in any text and never
// follow a redirect to another origin.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace zirvanta::net {

struct HttpHeader {
  std::string name;
  std::string value;
  bool carries_key = false;  // Authorization, x-api-key, x-goog-api-key …
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;  // sent as given; the caller names its Content-Type
  bool query_carries_key = false;   // the query holds a key (Gemini's `key=`): the URL is never shown
  bool follow_redirects = true;     // at most 10; key-bearing headers only while the origin stays
};

struct ResponseHead {
  long status = 0;
  std::string location;  // the Location header, when there is one
  std::optional<std::uint64_t> content_length;  // the Content-Length header, when it is a number
};

/// What the transport hands its caller while an answer arrives. Returning false from either
/// callback ends the transfer; `send` then gives the error `kAborted`.
struct ResponseHandler {
  std::function<bool(const ResponseHead& head)> on_head;  // once, for the final answer
  std::function<bool(std::string_view chunk)> on_body;    // each piece of the final answer's body
};

inline constexpr std::string_view kAborted = "The request was ended by its reader.";

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  /// Sends `request` and streams the answer to `handler`; gives the final status. The error is a
  /// transport text (refused connection, time-out, stall, refused header value) and never holds a
  /// key, a key header's value or a URL whose query carries one.
  virtual Result<long> send(const HttpRequest& request, const ResponseHandler& handler) = 0;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

/// The whole answer of `request`, its body cut at `limit` bytes.
Result<HttpResponse> fetch(HttpTransport& transport, const HttpRequest& request,
                           std::size_t limit = std::string::npos);

/// The standard reason phrase of a status ("Unauthorized"), "<unknown status code>" otherwise.
std::string_view reason_phrase(long status);
/// "401 Unauthorized".
std::string status_text(long status);
/// Bytes as text: invalid UTF-8 sequences become U+FFFD. Cut at `limit` bytes first.
std::string lossy_utf8(std::string_view bytes, std::size_t limit = 1 << 20);
/// `bytes` as text, uncut: themselves when they are UTF-8, else their lossy text kept in `storage`.
std::string_view utf8_text(std::string_view bytes, std::string& storage);

/// What tests may change in the transport; the app uses the defaults.
struct CurlTransportOptions {
  std::string trusted_pem;  // when set, the only certificates trusted (a test's TLS fake)
  long connect_seconds = 30;
  long stall_seconds = 300;  // no byte for this long ends the transfer
};

/// The libcurl transport of the app. `curl_global_init` must have run before any thread started.
std::shared_ptr<HttpTransport> make_curl_transport(CurlTransportOptions options = {});

}  // namespace zirvanta::net
