#pragma once
// A scripted HTTP server on 127.0.0.1 standing in for a provider in native tests. It records every
// request in arrival order and answers each (method, path) with what the test scripted: a status,
// headers and a body, the body sent whole, in pieces, or cut off with the connection dropped.
//
//   FakeProvider fake;
//   fake.on("GET", "/v1/models", FakeAnswer::json(200, R"({"data":[]})"));
//   fake.on_sequence("GET", "/v1/op", {FakeAnswer::json(200, "{}"), FakeAnswer::json(200, R"({"done":true})")});
//   fake.on("GET", "/moved", FakeAnswer::redirect(302, other_fake.url("/there")));
//   ... the code under test speaks to fake.origin() ...
//   EXPECT_EQ(fake.requests().at(0).header("authorization"), "Bearer k");
//
// FakeProvider(FakeProvider::Tls) speaks HTTPS with a certificate made for this run (for
// 127.0.0.1), which no client trusts unless given `certificate_pem()`.
//
// A path without a scripted answer gets 404 "no scripted answer" (and is still recorded).
// httplib drops a request header whose value is empty: such a header is not recorded.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zirvanta::testing {

/// Holds the server back in the middle of a body until the test opens it (no sleeping in tests:
/// e.g. the first stream piece is sent, the client's reaction checked, then the rest released).
class FakeGate {
 public:
  void open();
  /// Waits until opened or the server stops; false when it stopped (the connection then drops).
  bool wait();

 private:
  friend class FakeProvider;
  FakeGate();  // made by FakeProvider::gate(), which opens it when the server stops
  struct State;
  std::shared_ptr<State> state_;
};

struct FakeChunk {
  std::string bytes;
  std::chrono::milliseconds delay_before{0};  // for benchmarks and demos; tests use gates
  std::optional<FakeGate> gate_before;        // waits for the gate, then sends the bytes
};

struct FakeAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string content_type = "application/json";
  std::vector<FakeChunk> body;  // sent piece by piece, each flushed on its own
  bool chunked = false;         // Transfer-Encoding: chunked instead of a Content-Length
  /// The connection drops after the pieces. With a Content-Length, `declared_length` is what the
  /// head announces (more than the pieces hold), so the client sees a body cut short.
  bool cut = false;
  std::size_t declared_length = 0;

  static FakeAnswer json(int status, std::string body);
  static FakeAnswer text(int status, std::string body, std::string content_type = "text/plain");
  /// Sent with Transfer-Encoding: chunked, one chunk per piece.
  static FakeAnswer pieces(int status, std::vector<std::string> pieces,
                           std::string content_type = "text/event-stream");
  /// `full`'s first `sent` bytes, then the connection drops.
  static FakeAnswer cut_off(int status, std::string full, std::size_t sent, bool chunked = false);
  static FakeAnswer redirect(int status, std::string location);

  FakeAnswer& header(std::string name, std::string value);
  std::string whole_body() const;
};

struct RecordedRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // target before '?', not decoded
  std::string query;   // target after '?', not decoded ("" when none)
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent
  std::string body;

  /// The first header of that name (names compared without case).
  std::optional<std::string> header(std::string_view name) const;
  bool has_header(std::string_view name) const { return header(name).has_value(); }
  /// A query member, percent-decoded.
  std::optional<std::string> param(std::string_view name) const;
};

class FakeProvider {
 public:
  using Handler = std::function<FakeAnswer(const RecordedRequest&)>;

  enum Scheme { Http, Tls };

  /// Listens on 127.0.0.1 on a free port until destroyed.
  explicit FakeProvider(Scheme scheme = Http);
  ~FakeProvider();
  FakeProvider(const FakeProvider&) = delete;
  FakeProvider& operator=(const FakeProvider&) = delete;

  int port() const;
  /// "http://127.0.0.1:<port>" ("https://…" with Tls).
  std::string origin() const;
  /// The server's self-signed certificate (PEM); empty for plain HTTP.
  const std::string& certificate_pem() const;
  /// origin() + path (path starts with '/').
  std::string url(std::string_view path) const;

  /// Every request to `method` `path` (the path without its query) gets `answer`.
  void on(std::string method, std::string path, FakeAnswer answer);
  /// The answers in turn, one per request; the last one repeats.
  void on_sequence(std::string method, std::string path, std::vector<FakeAnswer> answers);
  /// The answer is computed from the request.
  void on(std::string method, std::string path, Handler handler);

  /// A gate that opens by itself when this server stops.
  FakeGate gate();

  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;
  /// Requests to `path` only, in order.
  std::vector<RecordedRequest> requests_to(std::string_view path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zirvanta::testing
