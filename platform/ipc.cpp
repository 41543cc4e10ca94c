#include "platform/ipc.hpp"

namespace zirvanta::platform {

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

void Responder::send(bool ok, std::string text) {
  if (!channel_) return;
  auto channel = std::move(channel_);
  channel->send(ok, std::move(text));
}

}  // namespace zirvanta::platform
