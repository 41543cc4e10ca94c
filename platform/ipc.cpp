/*
 * Turns texts into JSON payloads for an event sink, and makes a responder's channel ownership
 * double as its "not yet answered" state.
 */
#include "platform/ipc.hpp"

#include "platform/json_string.hpp"

namespace zirvanta::platform {

void EventSink::emit_each_string(const std::string& event, const std::vector<std::string>& texts,
                                 const std::optional<std::string>& stream_id) {
  std::vector<std::string> payloads(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) append_json_string(payloads[i], texts[i]);
  emit_each(event, payloads, stream_id);
}

// A call still pending here gets an error before its channel is replaced; self-assignment must not
// trigger that.
Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (channel_) channel_->send(false, "The call was replaced before it was answered.");
    channel_ = std::move(other.channel_);
  }
  return *this;
}

Responder::~Responder() {
  if (channel_) channel_->send(false, "The command ended without an answer.");
}

void Responder::resolve_bytes(std::string bytes) {
  if (!channel_) return;
  auto channel = std::move(channel_);
  channel->send_bytes(std::move(bytes));
}

// The channel is moved out before sending, so `answered()` is already true during the send and a
// second answer does nothing.
void Responder::send(bool ok, std::string text) {
  if (!channel_) return;
  auto channel = std::move(channel_);
  channel->send(ok, std::move(text));
}

}  // namespace zirvanta::platform
