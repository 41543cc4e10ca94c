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

/// Where a redirect leads under a caller's own rule: the next address, and whether the
/// key-bearing headers go with it there.
struct RedirectHop {
  std::string url;
  bool keys_go = false;
};
/// A caller's rule for each redirect of a request, from the address answered to its Location
/// (absolute or relative): the next hop, or the reason it is not followed.
using RedirectRule = std::function<Result<RedirectHop>(const std::string& from, const std::string& location)>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;  // sent as given; the caller names its Content-Type
  bool query_carries_key = false;   // the query holds a key (Gemini's `key=`): the URL is never shown
  bool follow_redirects = true;     // at most 10; key-bearing headers only while the origin stays
  // When set (and redirects are followed), it decides every hop and where the keys go; a redirect
  // it refuses, or the eleventh, ends the request with the cause alone, for the caller to word.
  RedirectRule redirect_rule{};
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

/// 200 to 299: the answer is what was asked for.
inline bool is_success(long status) { return status >= 200 && status <= 299; }

/// The redirects that are followed (their Location), and how many at the most.
inline bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
inline constexpr int kMaxRedirects = 10;

/// The most of an error answer's body that is read: no error text shows more.
inline constexpr std::size_t kErrorBodyBytes = std::size_t{1} << 20;

/// A body held in memory up to `limit` bytes. `append` gives false once more has arrived (a
/// reader's stop, which ends the transfer), so nothing past the limit is held or read.
class BoundedBody {
 public:
  explicit BoundedBody(std::size_t limit) : limit_(limit) {}
  bool append(std::string_view chunk);
  /// More than `limit` bytes arrived; `bytes` holds the first `limit` of them.
  bool overlong() const { return overlong_; }
  std::size_t limit() const { return limit_; }
  std::string& bytes() { return bytes_; }

 private:
  std::size_t limit_;
  std::string bytes_;
  bool overlong_ = false;
};

/// `text` with every key `request` carries (its key-bearing headers' values, without "Bearer ",
/// and the query's `key=`) replaced by "(hidden)": a provider's answer may echo the key.
std::string hide_keys(std::string text, const HttpRequest& request);

/// "The provider's answer is longer than 8 MiB; the rest was not read."
std::string overlong_answer_text(std::size_t limit);

struct HttpResponse {
  long status = 0;
  std::string body;
};

/// The whole answer of `request`. A successful answer longer than `limit` bytes is an error naming
/// the limit; any other answer's body is cut at kErrorBodyBytes, its keys hidden (hide_keys).
Result<HttpResponse> fetch(HttpTransport& transport, const HttpRequest& request, std::size_t limit);

/// The standard reason phrase of a status ("Unauthorized"), "<unknown status code>" otherwise.
std::string_view reason_phrase(long status);
/// "401 Unauthorized".
std::string status_text(long status);
/// Bytes as text: invalid UTF-8 sequences become U+FFFD. Cut at `limit` bytes first.
std::string lossy_utf8(std::string_view bytes, std::size_t limit = kErrorBodyBytes);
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
