/*
 * Holds byte answers in memory under random one-time tokens until they are read or time out. hold
 * and take both call expire first, so outdated entries neither use up the limit nor get handed
 * out. held_ is the sum of the sizes in entries_, and the two must change together.
 */
#include "platform/reply_bytes.hpp"

#include <algorithm>
#include <random>

namespace zirvanta::platform {

std::string random_token(std::size_t hex_digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device device;
  std::string token;
  token.reserve(hex_digits);
  while (token.size() < hex_digits) {
    for (unsigned value = device(), left = 8; left > 0 && token.size() < hex_digits; --left, value >>= 4) {
      token += kHex[value & 0xf];
    }
  }
  return token;
}

bool may_read_reply_bytes(std::string_view method, std::optional<std::string_view> origin,
                          const std::vector<std::string>& page_origins) {
  if (method != "GET") return false;
  return !origin || std::find(page_origins.begin(), page_origins.end(), *origin) != page_origins.end();
}

Result<std::string> ReplyBytes::hold(std::string bytes, Clock::time_point now) {
  expire(now);
  // Subtracting avoids overflow, as held_ never exceeds max_held_: with 100 of 1000 held, 900 more
  // bytes fit and 901 do not.
  if (bytes.size() > max_held_ - held_) {
    return Error{"The answer is too large to hand to the page while other answers wait to be read."};
  }
  std::string token = random_token(64);
  held_ += bytes.size();
  entries_.insert_or_assign(token, Entry{std::move(bytes), now + kLifetime});
  return token;
}

std::optional<std::string> ReplyBytes::take(std::string_view token, Clock::time_point now) {
  expire(now);
  auto found = entries_.find(token);
  if (found == entries_.end()) return std::nullopt;
  std::string bytes = std::move(found->second.bytes);
  // Measured on the local string, since the moved-from one no longer has a dependable size.
  held_ -= bytes.size();
  entries_.erase(found);
  return bytes;
}

void ReplyBytes::expire(Clock::time_point now) {
  std::erase_if(entries_, [&](const auto& entry) {
    if (entry.second.deadline > now) return false;
    held_ -= entry.second.bytes.size();
    return true;
  });
}

void ReplyBytes::clear() {
  entries_.clear();
  held_ = 0;
}

}  // namespace zirvanta::platform
