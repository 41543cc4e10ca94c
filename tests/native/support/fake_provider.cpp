/*
 * Runs an HTTP or HTTPS server on the loopback address that gives scripted answers and records
 * what it was asked. A request is recorded first, then matched by exact method and path to a
 * handler, whose answer goes out as a plain body or through a writer that can pause, wait on a
 * gate or drop the connection. One mutex guards the routes, the record and the gates, which the
 * test and the server's threads share. Shutdown must release the gates before it stops the server,
 * because a writer waiting on one would hold up the join.
 */
#include "fake_provider.hpp"

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace zirvanta::testing {

// Both flags only ever go from false to true: the test sets opened, and the provider's destructor
// sets stopped.
struct FakeGate::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool opened = false;
  bool stopped = false;
};

// Copies of a gate share this state, so opening the test's copy releases a writer that waits on
// the answer's copy.
FakeGate::FakeGate() : state_(std::make_shared<State>()) {}

void FakeGate::open() {
  std::lock_guard lock(state_->mutex);
  state_->opened = true;
  state_->changed.notify_all();
}

// Gives false only when the provider stops before the gate was opened. The predicate is checked
// before sleeping, so a gate opened early lets the writer straight through.
bool FakeGate::wait() {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [this] { return state_->opened || state_->stopped; });
  return state_->opened;
}

FakeAnswer FakeAnswer::json(int status, std::string body) {
  return text(status, std::move(body), "application/json");
}

FakeAnswer FakeAnswer::text(int status, std::string body, std::string content_type) {
  FakeAnswer answer;
  answer.status = status;
  answer.content_type = std::move(content_type);
  // An empty body adds no chunk at all.
  if (!body.empty()) answer.body.push_back({std::move(body), {}, {}});
  return answer;
}

FakeAnswer FakeAnswer::pieces(int status, std::vector<std::string> pieces, std::string content_type) {
  FakeAnswer answer;
  answer.status = status;
  answer.content_type = std::move(content_type);
  answer.chunked = true;
  for (auto& piece : pieces) answer.body.push_back({std::move(piece), {}, {}});
  return answer;
}

// Promises more than it sends. With a full body of 10 bytes and sent at 4, the answer declares a
// length of 10, sends 4 bytes and drops the connection. When chunked, no length is declared and
// the missing final chunk shows the cut.
FakeAnswer FakeAnswer::cut_off(int status, std::string full, std::size_t sent, bool chunked) {
  if (sent >= full.size()) throw std::invalid_argument("cut_off: nothing would be cut");
  FakeAnswer answer;
  answer.status = status;
  answer.chunked = chunked;
  answer.cut = true;
  answer.declared_length = full.size();
  answer.body.push_back({full.substr(0, sent), {}, {}});
  return answer;
}

FakeAnswer FakeAnswer::redirect(int status, std::string location) {
  FakeAnswer answer = text(status, "", "text/plain");
  answer.header("Location", std::move(location));
  return answer;
}

// Appends without replacing, so a name given twice is kept twice. Returning the answer itself lets
// calls be chained.
FakeAnswer& FakeAnswer::header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

std::string FakeAnswer::whole_body() const {
  std::string all;
  for (const auto& chunk : body) all += chunk.bytes;
  return all;
}

namespace {

// Header names compare without case. The casts matter because std::tolower is undefined for
// negative char values.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// httplib adds these to the request's headers itself; they were never on the wire.
bool added_by_server(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return std::nullopt;
}

// For the query "a=1&b", "a" gives "1", "b" gives an empty string and "c" gives nothing. When a
// name is repeated, the first one wins.
std::optional<std::string> RecordedRequest::param(std::string_view name) const {
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string_view member = std::string_view(query).substr(start, end - start);
    std::size_t equals = member.find('=');
    // Decoding comes after the split, so an encoded "&" or "=" inside a name or value does not
    // break it apart. The flag also turns "+" into a space.
    std::string key = httplib::detail::decode_url(std::string(member.substr(0, equals)), true);
    if (key == name) {
      return equals == std::string_view::npos ? std::string()
                                              : httplib::detail::decode_url(std::string(member.substr(equals + 1)), true);
    }
    start = end + 1;
  }
  return std::nullopt;
}

namespace {

struct Credentials {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};
  std::unique_ptr<X509, decltype(&X509_free)> certificate{nullptr, &X509_free};
  std::string certificate_pem;
};

// A throwaway self-signed certificate for 127.0.0.1.
Credentials make_credentials() {
  Credentials made;
  made.key.reset(EVP_EC_gen("P-256"));
  made.certificate.reset(X509_new());
  X509* cert = made.certificate.get();
  if (!made.key || !cert) throw std::runtime_error("the fake provider could not make a key");
  // The field counts from zero, so 2 means X.509 version 3, the version that allows the extension
  // added below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Offsets are in seconds from now: valid from an hour ago until a day ahead, so a slightly slow
  // clock still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, made.key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, and the certificate is signed with its own key, which
  // makes it self-signed.
  X509_set_issuer_name(cert, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  // Clients that connect to an IP address look for it in an IP entry of this extension, so the
  // common name alone would not do.
  X509_EXTENSION* alt_name = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
  if (!alt_name) throw std::runtime_error("the fake provider could not name its host");
  X509_add_ext(cert, alt_name, -1);
  // Adding the extension stored a copy, so this one is still ours to free.
  X509_EXTENSION_free(alt_name);
  // Signing comes after every field is set, because the signature covers them all.
  if (X509_sign(cert, made.key.get(), EVP_sha256()) == 0) throw std::runtime_error("the fake provider could not sign");
  std::unique_ptr<BIO, decltype(&BIO_free)> pem(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_X509(pem.get(), cert);
  char* data = nullptr;
  long size = BIO_get_mem_data(pem.get(), &data);
  // The data pointer leads into the BIO's own buffer, so the text is copied before the BIO is
  // freed.
  made.certificate_pem.assign(data, static_cast<std::size_t>(size));
  return made;
}

}  // namespace

struct FakeProvider::Impl {
  std::unique_ptr<httplib::Server> server;
  std::string scheme = "http";
  std::string certificate_pem;
  int port = -1;
  std::thread listener;

  // Guards the three containers below. The members above are set in the constructor, before the
  // test can use the provider.
  mutable std::mutex mutex;
  std::map<std::pair<std::string, std::string>, Handler> routes;
  std::vector<RecordedRequest> recorded;
  std::vector<FakeGate> gates;

  RecordedRequest record(const httplib::Request& request) {
    RecordedRequest seen;
    seen.method = request.method;
    seen.target = request.target;
    // Splits the raw target, so path and query stay encoded as sent: "/v1?x=1" gives "/v1" and
    // "x=1". Without a "?", the whole target is the path.
    std::size_t question = request.target.find('?');
    seen.path = request.target.substr(0, question);
    if (question != std::string::npos) seen.query = request.target.substr(question + 1);
    for (const auto& [name, value] : request.headers) {
      if (!added_by_server(name)) seen.headers.emplace_back(name, value);
    }
    seen.body = request.body;
    std::lock_guard lock(mutex);
    recorded.push_back(seen);
    return seen;
  }

  void answer(const httplib::Request& request, httplib::Response& response) {
    RecordedRequest seen = record(request);
    Handler handler;
    {
      // The handler is copied under the lock and called after it is released. A handler can
      // therefore take its time or call back into the provider without a deadlock.
      std::lock_guard lock(mutex);
      auto route = routes.find({seen.method, seen.path});
      if (route != routes.end()) handler = route->second;
    }
    FakeAnswer scripted = handler ? handler(seen)
                                  : FakeAnswer::text(404, "no scripted answer for " + seen.method + " " + seen.path);
    send(std::move(scripted), response);
  }

  static void send(FakeAnswer answer, httplib::Response& response) {
    // One body for the writers below, however often the server copies them: a benchmark's body
    // is megabytes.
    auto shared = std::make_shared<const FakeAnswer>(std::move(answer));
    const FakeAnswer& scripted = *shared;
    response.status = scripted.status;
    for (const auto& [name, value] : scripted.headers) response.set_header(name, value);
    // Only an answer without chunking, cut, gate or delay can be handed over whole; the others
    // need the writer below.
    bool plain = !scripted.chunked && !scripted.cut;
    for (const auto& chunk : scripted.body) {
      if (chunk.gate_before || chunk.delay_before.count() > 0) plain = false;
    }
    if (plain) {
      response.set_content(scripted.whole_body(), scripted.content_type);
      return;
    }
    // The server runs this writer after send has returned, so it holds its own share of the
    // answer.
    auto write_all = [shared](httplib::DataSink& sink) {
      const FakeAnswer& scripted = *shared;
      for (const auto& chunk : scripted.body) {
        if (chunk.delay_before.count() > 0) std::this_thread::sleep_for(chunk.delay_before);
        if (chunk.gate_before) {
          FakeGate gate = *chunk.gate_before;
          if (!gate.wait()) return false;
        }
        // Empty chunks write nothing, but their delay and gate have already taken effect.
        if (!chunk.bytes.empty() && !sink.write(chunk.bytes.data(), chunk.bytes.size())) return false;
      }
      return !scripted.cut;  // false drops the connection without ending the body
    };
    if (scripted.chunked) {
      response.set_chunked_content_provider(scripted.content_type, [write_all](std::size_t, httplib::DataSink& sink) {
        // A cut answer returns here, before done() could write the final chunk that ends the body
        // properly.
        if (!write_all(sink)) return false;
        sink.done();
        return true;
      });
    } else {
      // A cut answer declares the full length though fewer bytes follow; a merely delayed one
      // declares what it really sends.
      std::size_t length = scripted.cut ? scripted.declared_length : scripted.whole_body().size();
      response.set_content_provider(length, scripted.content_type,
                                    [write_all](std::size_t, std::size_t, httplib::DataSink& sink) {
                                      return write_all(sink);
                                    });
    }
  }
};

FakeProvider::FakeProvider(Scheme scheme) : impl_(std::make_unique<Impl>()) {
  if (scheme == Tls) {
    Credentials credentials = make_credentials();
    impl_->server = std::make_unique<httplib::SSLServer>(credentials.certificate.get(), credentials.key.get());
    impl_->scheme = "https";
    impl_->certificate_pem = credentials.certificate_pem;
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  if (!impl_->server->is_valid()) throw std::runtime_error("the fake provider could not be set up");
  // The raw pointer stays valid because Impl lives on the heap and the destructor joins the
  // listener before freeing it.
  auto answer = [impl = impl_.get()](const httplib::Request& request, httplib::Response& response) {
    impl->answer(request, response);
  };
  // The pattern takes every path, leaving the choice of answer to the provider's own routes, which
  // can change while the server runs.
  impl_->server->Get(".*", answer);
  impl_->server->Post(".*", answer);
  impl_->server->Put(".*", answer);
  impl_->server->Patch(".*", answer);
  impl_->server->Delete(".*", answer);
  impl_->server->Options(".*", answer);
  // One request per connection: a client's idle connection never holds the server's shutdown.
  impl_->server->set_keep_alive_max_count(1);
  impl_->port = impl_->server->bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("the fake provider could not listen on 127.0.0.1");
  // The socket listens already: connections made before the thread accepts them wait in the backlog.
  impl_->listener = std::thread([impl = impl_.get()] { impl->server->listen_after_bind(); });
  // stop() does nothing to a server whose loop has not begun, so the loop must be running first.
  while (!impl_->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeProvider::~FakeProvider() {
  {
    std::lock_guard lock(impl_->mutex);
    for (auto& gate : impl_->gates) {
      // The flag is set under the gate's own mutex, so a writer between its check and its sleep
      // can't miss the wake-up.
      std::lock_guard gate_lock(gate.state_->mutex);
      gate.state_->stopped = true;
      gate.state_->changed.notify_all();
    }
  }
  impl_->server->stop();
  if (impl_->listener.joinable()) impl_->listener.join();
}

int FakeProvider::port() const { return impl_->port; }

std::string FakeProvider::origin() const { return impl_->scheme + "://127.0.0.1:" + std::to_string(impl_->port); }

const std::string& FakeProvider::certificate_pem() const { return impl_->certificate_pem; }

std::string FakeProvider::url(std::string_view path) const { return origin() + std::string(path); }

void FakeProvider::on(std::string method, std::string path, FakeAnswer answer) {
  // Shared, so that taking the route's handler does not copy the answer's body.
  on(std::move(method), std::move(path),
     [answer = std::make_shared<const FakeAnswer>(std::move(answer))](const RecordedRequest&) { return *answer; });
}

// Gives the answers in order, then repeats the last. With two answers, the third call takes min(2,
// 1) and gets index 1 again.
void FakeProvider::on_sequence(std::string method, std::string path, std::vector<FakeAnswer> answers) {
  if (answers.empty()) throw std::invalid_argument("on_sequence: no answers");
  // The handler is copied for each request, so the counter and its mutex are shared; a counter
  // held by value would start from 0 in every copy.
  auto next = std::make_shared<std::size_t>(0);
  auto mutex = std::make_shared<std::mutex>();
  on(std::move(method), std::move(path), [answers = std::move(answers), next, mutex](const RecordedRequest&) {
    std::lock_guard lock(*mutex);
    std::size_t index = std::min(*next, answers.size() - 1);
    ++*next;
    return answers[index];
  });
}

// A second call for the same method and path replaces the earlier handler.
void FakeProvider::on(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

// The provider keeps a copy so that its destructor can release the gate. One constructed directly
// is unknown to it and would keep a waiting writer blocked.
FakeGate FakeProvider::gate() {
  FakeGate made;
  std::lock_guard lock(impl_->mutex);
  impl_->gates.push_back(made);
  return made;
}

std::vector<RecordedRequest> FakeProvider::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

std::size_t FakeProvider::request_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded.size();
}

// Compares the path without its query and ignores the method. Moving is fine because requests()
// returned a copy, so the record stays whole.
std::vector<RecordedRequest> FakeProvider::requests_to(std::string_view path) const {
  std::vector<RecordedRequest> matching;
  for (auto& request : requests()) {
    if (request.path == path) matching.push_back(std::move(request));
  }
  return matching;
}

}  // namespace zirvanta::testing
