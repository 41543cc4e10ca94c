// Reading a whole answer up to its limit: whatever the pieces the body comes in, the same outcome;
// a successful body past the limit is refused, an error body is cut and never shows the key.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "net/http.hpp"

namespace {

using namespace zirvanta;

void require(bool condition) {
  if (!condition) std::abort();
}

// Hands its pieces to the reader one by one, as the network would.
class PiecesTransport : public net::HttpTransport {
 public:
  PiecesTransport(long status, std::vector<std::string_view> pieces) : status_(status), pieces_(std::move(pieces)) {}
  Result<long> send(const net::HttpRequest&, const net::ResponseHandler& handler) override {
    if (!handler.on_head(net::ResponseHead{status_, "", std::nullopt})) return Error{std::string(net::kAborted)};
    for (std::string_view piece : pieces_) {
      if (!handler.on_body(piece)) return Error{std::string(net::kAborted)};
    }
    return status_;
  }

 private:
  long status_;
  std::vector<std::string_view> pieces_;
};

struct Outcome {
  bool ok;
  std::string text;  // the body, or the error
  bool operator==(const Outcome&) const = default;
};

Outcome read(long status, std::vector<std::string_view> pieces, const net::HttpRequest& request, std::size_t limit) {
  PiecesTransport transport(status, std::move(pieces));
  auto answer = net::fetch(transport, request, limit);
  return answer ? Outcome{true, answer->body} : Outcome{false, answer.error()};
}

}  // namespace

// Input: a status byte, a limit byte, two split bytes, a key length byte, then the key and the body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const long status = data[0] < 128 ? 200 : 400 + data[0] % 100;
  const std::size_t limit = data[1];
  std::string_view rest(reinterpret_cast<const char*>(data) + 5, size - 5);
  const std::size_t key_length = std::min<std::size_t>(data[4] % 16, rest.size());
  const std::string key(rest.substr(0, key_length));
  const std::string_view body = rest.substr(key_length);
  const std::size_t first = body.empty() ? 0 : data[2] % (body.size() + 1);
  const std::size_t second = first + (body.size() - first == 0 ? 0 : data[3] % (body.size() - first + 1));

  net::HttpRequest request;
  request.url = "http://127.0.0.1/";
  request.headers.push_back({"x-api-key", key, true});
  const Outcome whole = read(status, {body}, request, limit);
  const Outcome split = read(status, {body.substr(0, first), body.substr(first, second - first), body.substr(second)}, request, limit);
  require(whole == split);
  if (net::is_success(status)) {
    require(whole.ok == (body.size() <= limit));
    if (whole.ok) require(whole.text == body);
    if (!whole.ok) require(whole.text == net::overlong_answer_text(limit));
  } else {
    require(whole.ok);
    require(whole.text == net::hide_keys(std::string(body.substr(0, limit)), request));
    // A key as providers make them (letters, digits, "-", "_") is gone, unless "(hidden)" holds it.
    const bool key_like = !key.empty() && std::all_of(key.begin(), key.end(), [](unsigned char c) {
      return std::isalnum(c) || c == '-' || c == '_';
    });
    if (key_like && std::string_view("(hidden)").find(key) == std::string_view::npos)
      require(whole.text.find(key) == std::string::npos);
  }
  return 0;
}
