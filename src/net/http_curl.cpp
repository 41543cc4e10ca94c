// The libcurl transport. Redirects are followed here, not by libcurl, so that key-bearing headers
// can be dropped once the origin changes (libcurl would strip only Authorization). Error texts are
// our own: libcurl's error buffer names the URL, which may carry a key.
#include <curl/curl.h>

#include <charconv>

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <optional>

#include "net/curl_url.hpp"
#include "net/http.hpp"

namespace zirvanta::net {
namespace {

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool same_name(std::string_view a, std::string_view b) { return lower(std::string(a)) == lower(std::string(b)); }

// The characters of an HTTP token. Colon, space and line breaks are not among them, so a name
// cannot spill into the value or another line.
bool is_token_char(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool valid_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) { return is_token_char(c); });
}

// Tab and printable ASCII. A CR or LF would end the header line and start another, and bytes above
// 0x7E are refused too. An empty value passes.
bool valid_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}


/// `location` read against `base`, as an absolute http or https URL.
std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
  CurlUrl url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // On a handle that already holds an address, curl_url_set resolves a relative one against it:
  // from the path /v/1, "2?x=1" leads to /v/2?x=1.
  if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  if (!scheme || (lower(*scheme) != "http" && lower(*scheme) != "https")) return std::nullopt;
  return url_part(url.get(), CURLUPART_URL);
}

/// The URL as error texts may show it: user and password left out.
std::string shown_url(std::string_view url) {
  std::size_t start = url.find("://");
  if (start == std::string_view::npos) return std::string(url);
  start += 3;
  // The user part is looked for only before the first "/", "?" or "#", so an "@" in a path is
  // kept: after the scheme, "me:pw@host/a@b" is shown as "host/a@b".
  std::size_t end = url.find_first_of("/?#", start);
  std::string_view authority = url.substr(start, end == std::string_view::npos ? url.size() - start : end - start);
  std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, start)) + std::string(url.substr(start + at + 1));
}

// What one hop of a request saw, shared with libcurl's callbacks.
struct Hop {
  const ResponseHandler* handler = nullptr;
  bool follow_redirects = true;
  long status = 0;
  std::string location;
  std::optional<std::uint64_t> content_length;
  bool head_done = false;       // the final head of this hop arrived
  bool head_delivered = false;  // ... and went to the handler
  bool redirect = false;        // ... and is a redirect we follow
  bool stopped_by_reader = false;
  std::exception_ptr failure;
};

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// The reader's callback, run inside libcurl's: no exception may cross libcurl's C frames, so one
// is kept and thrown again once the transfer has ended.
template <typename Call>
bool reader_goes_on(Hop& hop, Call call) {
  try {
    if (call()) return true;
    hop.stopped_by_reader = true;
  } catch (...) {
    hop.failure = std::current_exception();
  }
  return false;
}

// libcurl calls this once for each header line, with an empty line closing each head. The fields
// gather in the hop until that empty line, where the head is either kept back as a redirect or
// handed to on_head. A return value other than `length` makes libcurl end the transfer with an
// error; send reads the hop's flags to learn why.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  const std::size_t length = size * count;
  if (hop.head_done) return length;  // trailers
  std::string_view line = trim(std::string_view(data, length));
  if (line.rfind("HTTP/", 0) == 0) {
    // A new head begins (after a 1xx answer there is another one).
    std::size_t space = line.find(' ');
    // "HTTP/1.1 200 OK" has its first space at 8, so the three characters from 9 on give 200.
    hop.status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    // What an interim answer sent must not be mixed into the final head.
    hop.location.clear();
    hop.content_length.reset();
    return length;
  }
  if (line.empty()) {
    if (hop.status >= 100 && hop.status < 200) return length;
    hop.head_done = true;
    // A redirect status without a Location cannot be followed and goes to the handler as an
    // ordinary answer.
    if (hop.follow_redirects && is_redirect(hop.status) && !hop.location.empty()) {
      hop.redirect = true;
      return 0;  // its body is of no use: the next hop starts
    }
    hop.head_delivered = true;
    const auto& on_head = hop.handler->on_head;
    bool go_on = reader_goes_on(hop, [&] { return !on_head || on_head(ResponseHead{hop.status, hop.location, hop.content_length}); });
    return go_on ? length : 0;
  }
  std::size_t colon = line.find(':');
  if (colon != std::string_view::npos && same_name(line.substr(0, colon), "location")) {
    hop.location = std::string(trim(line.substr(colon + 1)));
  }
  if (colon != std::string_view::npos && same_name(line.substr(0, colon), "content-length")) {
    const std::string_view value = trim(line.substr(colon + 1));
    std::uint64_t number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The whole value must be digits that fit 64 bits; "12, 12" or an overflowing number leaves
    // content_length as it was.
    if (error == std::errc() && end == value.data() + value.size() && !value.empty()) hop.content_length = number;
  }
  return length;
}

std::size_t on_body_bytes(char* data, std::size_t size, std::size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  const std::size_t length = size * count;
  if (!hop.head_delivered) return length;
  const auto& on_body = hop.handler->on_body;
  bool go_on = reader_goes_on(hop, [&] { return !on_body || on_body(std::string_view(data, length)); });
  return go_on ? length : 0;
}

// Whole minutes are named as such: 300 gives "5 minutes", 60 "1 minute", 90 "90 seconds".
std::string seconds_text(long seconds) {
  if (seconds % 60 == 0) return std::to_string(seconds / 60) + (seconds == 60 ? " minute" : " minutes");
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

std::string cause_of(CURLcode code, CURL* easy, const CurlTransportOptions& options) {
  switch (code) {
    case CURLE_COULDNT_CONNECT: return "could not connect to the server";
    case CURLE_COULDNT_RESOLVE_HOST: return "the server's name could not be resolved";
    case CURLE_COULDNT_RESOLVE_PROXY: return "the proxy's name could not be resolved";
    case CURLE_OPERATION_TIMEDOUT: {
      // The connect limit and the stall limit end in the same code. The pretransfer time is still
      // 0 while the connection is being set up, which tells them apart.
      curl_off_t pretransfer = 0;
      curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
      return pretransfer == 0 ? "no connection within " + seconds_text(options.connect_seconds)
                              : "the server sent nothing for " + seconds_text(options.stall_seconds);
    }
    case CURLE_SSL_CONNECT_ERROR: return "the TLS handshake failed";
    case CURLE_PEER_FAILED_VERIFICATION: return "the server's TLS certificate could not be verified";
    case CURLE_GOT_NOTHING: return "the server closed the connection without answering";
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR: return "the connection closed before the whole answer arrived";
    case CURLE_SEND_ERROR: return "the connection failed while the request was being sent";
    case CURLE_URL_MALFORMAT: return "the address is not a valid URL";
    case CURLE_UNSUPPORTED_PROTOCOL: return "the address is neither http nor https";
    case CURLE_WEIRD_SERVER_REPLY: return "the server's answer is not HTTP";
    default: return curl_easy_strerror(code);  // libcurl's fixed texts never name the URL
  }
}

constexpr long kReadBufferBytes = 128L << 10;

// Each send uses its own easy handle and local state; the object itself holds only the options,
// which no send changes.
class CurlTransport final : public HttpTransport {
 public:
  explicit CurlTransport(CurlTransportOptions options) : options_(std::move(options)) {}

  // Checks the headers and the address, then runs one transfer per pass of the loop. A pass builds
  // the header list, sets up the handle, and after the transfer either returns or works out the
  // next address, method and key permission for the following pass. A status such as 404 is a
  // result, not an error.
  Result<long> send(const HttpRequest& request, const ResponseHandler& handler) override {
    for (const auto& header : request.headers) {
      if (!valid_name(header.name)) return Error{"error building request: a header name holds a character that cannot be sent"};
      if (!valid_value(header.value)) {
        return Error{"error building request: the value of the header `" + header.name +
                     "` holds a character that cannot be sent"};
      }
    }
    auto with_url = [&](const std::string& kind, const std::string& url, const std::string& cause) {
      if (request.query_carries_key) return Error{kind + ": " + cause};
      return Error{kind + " for url (" + shown_url(url) + "): " + cause};
    };
    const std::optional<Origin> first_origin = origin_of(request.url);
    if (!first_origin) return with_url("error building request", request.url, "the address is not a valid URL");

    // One handle serves every hop, since curl_easy_reset clears the options but keeps open
    // connections for reuse.
    Easy easy(curl_easy_init());
    if (!easy) return Error{"error building request: the HTTP client could not be started"};
    std::string url = request.url;
    std::string method = request.method;
    std::optional<std::string> body = request.body;
    bool keys_go = true;
    bool content_headers_go = true;

    // `redirects` counts those already followed, so the eleventh finds it at 10 and is refused; at
    // most 11 requests go out.
    for (int redirects = 0;; ++redirects) {
      HeaderList headers;
      auto add = [&](const std::string& line) {
        curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
        // On failure the old list is untouched and still owned. On success the returned head
        // includes the old entries, so the old pointer is released first; reset alone would free
        // the list just extended.
        if (longer) {
          (void)headers.release();
          headers.reset(longer);
        }
        return longer != nullptr;
      };
      bool names_content_type = false;
      bool listed = add("Expect:");  // no wait for "100 Continue" before a large body
      for (const auto& header : request.headers) {
        if (header.carries_key && !keys_go) continue;
        bool content_header = same_name(header.name, "content-type") || same_name(header.name, "content-length") ||
                              same_name(header.name, "content-encoding");
        if (content_header && !content_headers_go) continue;
        if (same_name(header.name, "content-type")) names_content_type = true;
        // "Name;" is libcurl's way to send an empty value ("Name:" would remove the header).
        listed = listed && add(header.name + (header.value.empty() ? ";" : ": " + header.value));
      }
      if (body && !names_content_type) listed = listed && add("Content-Type:");  // no form type of libcurl's
      if (!listed) return Error{"error building request: out of memory"};

      Hop hop;
      hop.handler = &handler;
      hop.follow_redirects = request.follow_redirects;
      CURL* handle = easy.get();
      // Without this, a GET after a redirected POST would still carry the POST options of the
      // previous pass.
      curl_easy_reset(handle);
      curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
      curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
      // A fast body comes in fewer, larger reads (a slow one still arrives as it comes).
      curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReadBufferBytes);
      curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
      curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
      curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
      curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, options_.connect_seconds);
      // Less than one byte a second for the whole stall time ends the transfer. There is no limit
      // on the total time, so a long stream may run on as long as bytes arrive.
      curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, options_.stall_seconds);
      // NOCOPY leaves libcurl pointing into options_, which must stay unchanged during the
      // transfer.
      curl_blob trusted{options_.trusted_pem.data(), options_.trusted_pem.size(), CURL_BLOB_NOCOPY};
      if (!options_.trusted_pem.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &trusted);
      // A proxy's answer to CONNECT would otherwise reach on_header_line and be taken for the
      // server's head.
      curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
      curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
      curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header_line);
      curl_easy_setopt(handle, CURLOPT_HEADERDATA, &hop);
      curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body_bytes);
      curl_easy_setopt(handle, CURLOPT_WRITEDATA, &hop);
      if (method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
      } else if (body || method == "POST") {
        const std::string& sent = body ? *body : std::string();
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sent.size()));
        // libcurl does not copy these bytes, so `body` must stay alive and unchanged until
        // curl_easy_perform returns. Without a body an empty string is given, because a null
        // pointer would make libcurl ask a read callback for the data.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body ? body->data() : "");
        // POSTFIELDS implies POST; for a PUT with a body only the method word is replaced.
        if (method != "POST") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
      } else if (method != "GET") {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
      }

      CURLcode code = curl_easy_perform(handle);
      // The order matters: a callback that stopped the transfer makes curl_easy_perform report a
      // write error, so the hop's own reasons are looked at before `code`.
      if (hop.failure) std::rethrow_exception(hop.failure);
      if (hop.stopped_by_reader) return Error{std::string(kAborted)};
      if (hop.redirect) {
        if (redirects == kMaxRedirects) {
          const std::string cause = "more than " + std::to_string(kMaxRedirects) + " redirects";
          if (request.redirect_rule) return Error{cause};
          return with_url("error following redirect", url, cause);
        }
        std::optional<std::string> next;
        if (request.redirect_rule) {
          Result<RedirectHop> ruled = request.redirect_rule(url, hop.location);
          if (!ruled) return Error{ruled.error()};
          next = std::move(ruled->url);
          // Set anew on each hop, so a rule may let the keys go again after a hop without them.
          keys_go = ruled->keys_go;
        } else {
          next = resolve_location(url, hop.location);
          if (!next) return with_url("error following redirect", url, "the new address is not an http or https URL");
          // An address without a readable origin gives nullopt, which differs from first_origin
          // and so also drops the keys.
          if (origin_of(*next) != first_origin) keys_go = false;  // and they stay away, also on a way back
        }
        // 303 turns all but HEAD into GET, 301 and 302 only POST; 307 and 308 keep method and
        // body. A PUT answered with 302 is thus sent again as PUT.
        bool becomes_get = (hop.status == 303 && method != "HEAD") ||
                           ((hop.status == 301 || hop.status == 302) && method == "POST");
        if (becomes_get) {
          method = "GET";
          body.reset();
          content_headers_go = false;
        }
        url = std::move(*next);
        continue;
      }
      if (code != CURLE_OK) {
        // The handler may already hold part of the body here, and the text names no URL.
        if (hop.head_delivered) return Error{"error reading response body: " + cause_of(code, handle, options_)};
        return with_url("error sending request", url, cause_of(code, handle, options_));
      }
      return hop.status;
    }
  }

 private:
  CurlTransportOptions options_;
};

}  // namespace

std::shared_ptr<HttpTransport> make_curl_transport(CurlTransportOptions options) {
  return std::make_shared<CurlTransport>(std::move(options));
}

}  // namespace zirvanta::net
