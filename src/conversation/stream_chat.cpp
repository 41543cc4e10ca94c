/*
 * Runs one streamed answer from the choice of provider to the closing event. prepare_stream turns
 * the chat into a request with a matching reader, and forward_stream sends it while the handler
 * lambdas feed that reader and emit its pieces. The lambdas share the status, error body and
 * pieces with the code after the send, which decides between an error text and completion.
 */
#include "conversation/stream_chat.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "conversation/chat_requests.hpp"
#include "credentials/credential_store.hpp"
#include "net/base_url.hpp"
#include "net/providers.hpp"

namespace zirvanta::conversation {

namespace {

using net::is_success;

}  // namespace

void StreamEvents::tokens(const std::vector<std::string>& pieces) const {
  if (!pieces.empty()) sink.emit_each_string("stream-token", pieces, stream_id);
}

void StreamEvents::complete() const { sink.emit_each("stream-complete", {"null"}, stream_id); }

Result<PreparedStream> prepare_stream(const Services& services, const ChatRequest& chat) {
  const std::string& id = chat.provider_id;
  if (id == "ollama" || id == "local") return Error{"Ollama/Local requests should be handled by the frontend directly."};
  const net::Provider* provider = net::find_provider(id);
  // An id without a table entry leaves provider null; both flags are then false and the request
  // takes the OpenAI-compatible path.
  const bool anthropic = provider && provider->route == net::ProviderRoute::kAnthropic;
  const bool gemini = provider && provider->route == net::ProviderRoute::kGemini;

  std::string base_url;
  if (!anthropic && !gemini) {
    ZIRVANTA_TRY(resolved, net::resolve_base_url(services.endpoints, id, chat.base_url));
    base_url = std::move(*resolved);
  }
  // The key is looked up under the table entry's id, so two names that lead to one entry share one
  // stored key.
  ZIRVANTA_TRY(key, credentials::read_stored_key(*services.credentials, provider ? std::string(provider->id) : id));

  const std::string opening = net::error_opening(provider, id) + " Error: ";
  if (anthropic) {
    net::HttpRequest request = json_post(anthropic_messages_url(services.endpoints), anthropic_stream_body(chat.messages, chat.model));
    net::add_key_headers(request, net::ProviderRoute::kAnthropic, *key);
    return PreparedStream{std::move(request), make_anthropic_stream_reader(), opening};
  }
  if (gemini) {
    return PreparedStream{gemini_post(services.endpoints, chat.model, "streamGenerateContent", *key, gemini_stream_body(chat.messages)),
                          make_gemini_stream_reader(), opening};
  }
  net::HttpRequest request = json_post(base_url + "/chat/completions", openai_stream_body(chat.messages, chat.model));
  net::add_key_headers(request, net::ProviderRoute::kOpenAiCompatible, *key);
  return PreparedStream{std::move(request), make_openai_stream_reader(id), opening};
}

Result<Unit> stream_chat(const Services& services, const ChatRequest& chat, const StreamEvents& events) {
  const std::string line = "🌊 Streaming - Model: " + chat.model + ", Provider: " + chat.provider_id +
                           ", Messages: " + std::to_string(chat.messages.size()) + "\n";
  std::fputs(line.c_str(), stdout);
  // Flushed so that the line shows before a long request even when standard output is buffered.
  std::fflush(stdout);
  ZIRVANTA_TRY(stream, prepare_stream(services, chat));
  return forward_stream(*services.http, std::move(*stream), events);
}

Result<Unit> forward_stream(net::HttpTransport& transport, PreparedStream stream, const StreamEvents& events) {
  StreamReader& reader = *stream.reader;
  // Stays empty until a response head arrives, which is how the code below tells a failure before
  // any answer from a later one.
  std::optional<long> status;
  std::string error_body;
  std::vector<std::string> pieces;
  auto send_pieces = [&] {
    events.tokens(pieces);
    pieces.clear();
  };

  net::ResponseHandler handler;
  handler.on_head = [&](const net::ResponseHead& head) {
    status = head.status;
    return true;
  };
  handler.on_body = [&](std::string_view chunk) {
    if (!is_success(*status)) {
      // The limit caps what is kept: with a limit of 100 and 90 bytes held, a 30-byte chunk adds
      // 10 and the handler returns false. The held size never passes the limit, so the subtraction
      // cannot wrap.
      error_body.append(chunk.substr(0, net::kErrorBodyBytes - error_body.size()));
      return error_body.size() < net::kErrorBodyBytes;
    }
    reader.feed(chunk, pieces);
    send_pieces();
    return !reader.stopped();
  };
  Result<long> sent = transport.send(stream.request, handler);

  if (!status) {
    if (!sent) return Error{sent.error()};
    status = *sent;
  }
  // Tested before the transfer's own result, so a refused request is reported by its status even
  // when the handler cut its body short.
  if (!is_success(*status)) {
    return Error{"Provider request failed (" + net::status_text(*status) +
                 "): " + net::lossy_utf8(net::hide_keys(std::move(error_body), stream.request))};
  }
  // A stopped reader has its outcome already, and stopping ends the transfer early, so a transfer
  // error no longer matters then. Otherwise the held rest is read only after the body arrived
  // whole.
  if (!reader.stopped()) {
    if (!sent) return Error{stream.error_opening + sent.error()};
    reader.finish(pieces);
    send_pieces();
  }
  // Comes after finish because the last held line can itself carry the provider's error.
  if (reader.failure()) return Error{net::hide_keys(*reader.failure(), stream.request)};
  events.complete();
  return Unit{};
}

}  // namespace zirvanta::conversation
