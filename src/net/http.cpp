// The transport-independent half of the HTTP layer: reason phrases, lossy text, whole answers.
#include "net/http.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/utf8.hpp"

namespace zirvanta::net {

// The view points at a string literal, so it stays valid for the whole run. A status without a row
// of its own, such as 299 or 0, gets the default text.
std::string_view reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "<unknown status code>";
  }
}

std::string status_text(long status) { return std::to_string(status) + " " + std::string(reason_phrase(status)); }

namespace {

// The first offset from `from` on that holds a byte above 0x7F (or the end), eight bytes a step.
std::size_t ascii_run_end(std::string_view bytes, std::size_t from) {
  // The top bit of each of the eight bytes: a word with none of them set is pure ASCII, whatever
  // the byte order.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  while (from + 8 <= bytes.size()) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + from, sizeof word);
    // The byte loop below then finds the exact place within these eight bytes.
    if (word & kHighBits) break;
    from += 8;
  }
  while (from < bytes.size() && static_cast<unsigned char>(bytes[from]) < 0x80) ++from;
  return from;
}

// Where the text at `i` ends: a run of ASCII, one well-formed character, or one invalid sequence
// (up to the first byte that cannot continue it; `valid` false).
std::size_t sequence_end(std::string_view bytes, std::size_t i, bool& valid) {
  valid = true;
  auto lead = static_cast<unsigned char>(bytes[i]);
  // A run of ASCII is taken whole; streamed lines are almost all ASCII.
  if (lead < 0x80) return ascii_run_end(bytes, i + 1);
  // Both callers move on by this length, so it must be at least 1 or their loops would not end.
  const platform::Utf8Sequence sequence = platform::utf8_sequence(bytes.data() + i, bytes.data() + bytes.size());
  valid = sequence.valid;
  return i + sequence.length;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes, std::size_t limit) {
  // The cut counts bytes, not characters, and may fall inside a character; what is left of it is
  // then judged as it stands.
  bytes = bytes.substr(0, std::min(limit, bytes.size()));
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    bool valid = true;
    std::size_t end = sequence_end(bytes, i, valid);
    if (valid) {
      text.append(bytes.substr(i, end - i));
    } else {
      text += kReplacement;
    }
    i = end;
  }
  return text;
}

// Scans first and copies only at the first invalid sequence, so valid text costs no allocation.
// The result views either `bytes` or `storage`, and both must outlive it.
std::string_view utf8_text(std::string_view bytes, std::string& storage) {
  for (std::size_t i = 0; i < bytes.size();) {
    bool valid = true;
    i = sequence_end(bytes, i, valid);
    if (!valid) {
      storage = lossy_utf8(bytes, std::string::npos);
      return storage;
    }
  }
  return bytes;
}

bool BoundedBody::append(std::string_view chunk) {
  // append never stores more than limit_, so this cannot wrap below zero as long as nothing is
  // added through bytes(). With a limit of 10 and 8 bytes held, a chunk of 5 adds 2 and gives
  // false; a chunk of 2 fills the body exactly and still gives true.
  const std::size_t room = limit_ - bytes_.size();
  if (chunk.size() <= room) {
    bytes_.append(chunk);
    return true;
  }
  bytes_.append(chunk.substr(0, room));
  overlong_ = true;
  return false;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An incomplete or non-hex escape stays as it is: "%2F" becomes "/", while "%2" and "%zz" are
    // copied.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view key) {
  static constexpr std::string_view kHidden = "(hidden)";
  // An empty key is found at every position and would never run out of matches.
  if (key.empty()) return;
  // The search goes on behind the inserted text; a key such as "hid" would otherwise be found
  // inside "(hidden)" again and again.
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + kHidden.size())) {
    text.replace(at, key.size(), kHidden);
  }
}

}  // namespace

std::string hide_keys(std::string text, const HttpRequest& request) {
  for (const HttpHeader& header : request.headers) {
    if (!header.carries_key) continue;
    std::string_view key = header.value;
    if (key.starts_with("Bearer ")) key.remove_prefix(7);
    replace_all(text, key);
  }
  if (request.query_carries_key) {
    const std::size_t question = request.url.find('?');
    std::string_view query = question == std::string::npos ? std::string_view() : std::string_view(request.url).substr(question + 1);
    // The fragment is cut off so that it is not taken as part of the last member.
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
      const std::string_view part = query.substr(0, query.find('&'));
      if (part.starts_with("key=")) {
        // The answer may repeat the key as the URL wrote it or decoded, so both forms are
        // replaced: "a%2Fb" and "a/b".
        replace_all(text, part.substr(4));
        replace_all(text, percent_decoded(part.substr(4)));
      }
      // Steps over the member and its "&"; the last member has none, hence the min.
      query.remove_prefix(std::min(query.size(), part.size() + 1));
    }
  }
  return text;
}

std::string overlong_answer_text(std::size_t limit) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // 8388608 gives "8 MiB", 1500 gives "1500 bytes".
  const std::string size = limit % kMiB == 0 && limit > 0 ? std::to_string(limit / kMiB) + " MiB"
                                                          : std::to_string(limit) + (limit == 1 ? " byte" : " bytes");
  return "The provider's answer is longer than " + size + "; the rest was not read.";
}

Result<HttpResponse> fetch(HttpTransport& transport, const HttpRequest& request, std::size_t limit) {
  HttpResponse response;
  BoundedBody body(limit);
  ResponseHandler handler;
  handler.on_head = [&](const ResponseHead& head) {
    response.status = head.status;
    // The head comes before any body byte, so replacing the still empty body loses nothing. A
    // small `limit` still holds for an error answer.
    if (!is_success(head.status)) body = BoundedBody(std::min(limit, kErrorBodyBytes));
    return true;
  };
  handler.on_body = [&](std::string_view chunk) { return body.append(chunk); };
  Result<long> sent = transport.send(request, handler);
  // A stop that append asked for comes back from send as kAborted; other errors are passed on
  // unchanged.
  const bool stopped_at_limit = !sent && body.overlong() && sent.error() == kAborted;
  if (!sent && !stopped_at_limit) return Error{sent.error()};
  // A success cut short is useless to the caller and becomes an error, while a cut error body
  // still serves as its message.
  if (stopped_at_limit && is_success(response.status)) return Error{overlong_answer_text(limit)};
  // When the limit stopped the transfer, send gave no status and the one from on_head stands.
  if (sent) response.status = *sent;
  response.body = std::move(body.bytes());
  if (!is_success(response.status)) response.body = hide_keys(std::move(response.body), request);
  return response;
}

}  // namespace zirvanta::net
