#include "conversation/stream_chat.hpp"

#include <nlohmann/json.hpp>

namespace zirvanta::conversation {

namespace {

constexpr std::size_t kErrorBodyLimit = 1 << 20;

bool is_success(long status) { return status >= 200 && status <= 299; }

}  // namespace

void StreamEvents::emit(const std::string& event, const std::string& payload_json) const {
  if (stream_id) {
    sink.emit_in_stream(event, payload_json, *stream_id);
  } else {
    sink.emit(event, payload_json);
  }
}

Result<Unit> forward_stream(net::HttpTransport& transport, PreparedStream stream, const StreamEvents& events) {
  StreamReader& reader = *stream.reader;
  std::optional<long> status;
  std::string error_body;
  std::vector<std::string> pieces;
  auto send_pieces = [&] {
    for (const std::string& piece : pieces)
      events.emit("stream-token", nlohmann::json(piece).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    pieces.clear();
  };

  net::ResponseHandler handler;
  handler.on_head = [&](const net::ResponseHead& head) {
    status = head.status;
    return true;
  };
  handler.on_body = [&](std::string_view chunk) {
    if (!is_success(*status)) {
      error_body.append(chunk.substr(0, kErrorBodyLimit - error_body.size()));
      return error_body.size() < kErrorBodyLimit;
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
  if (!is_success(*status))
    return Error{"Provider request failed (" + net::status_text(*status) + "): " + net::lossy_utf8(error_body)};
  if (!reader.stopped()) {
    if (!sent) return Error{stream.error_opening + sent.error()};
    reader.finish(pieces);
    send_pieces();
  }
  if (reader.failure()) return Error{*reader.failure()};
  events.emit("stream-complete", "null");
  return Unit{};
}

}  // namespace zirvanta::conversation
