#pragma once
// Answers that are bytes (a downloaded video) do not cross the script message channel, where they
// would have to become text: they wait here under a one-time token, and the bridge fetches them
// through the app scheme as an ArrayBuffer. No GTK here: testable without a window.
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace zirvanta::platform {

/// `hex_digits` hexadecimal digits from the system's random source.
std::string random_token(std::size_t hex_digits);

/// Whether a request may read waiting bytes: a GET naming no origin (a page's fetch of its own
/// origin) or one of the app's page origins.
bool may_read_reply_bytes(std::string_view method, std::optional<std::string_view> origin,
                          const std::vector<std::string>& page_origins);

/// Main thread only in the app.
class ReplyBytes {
 public:
  using Clock = std::chrono::steady_clock;
  /// How long bytes wait for the page that was given their token.
  static constexpr std::chrono::seconds kLifetime{30};
  /// The most bytes that wait at once, over all tokens.
  static constexpr std::size_t kMaxHeld = std::size_t{1} << 30;

  explicit ReplyBytes(std::size_t max_held = kMaxHeld) : max_held_(max_held) {}

  /// Keeps `bytes` under a new unguessable token until `now + kLifetime`; an error text when
  /// that would hold more than the bound.
  Result<std::string> hold(std::string bytes, Clock::time_point now);
  /// The bytes under `token`, given once: unknown, used and expired tokens get nothing.
  std::optional<std::string> take(std::string_view token, Clock::time_point now);
  /// Releases the bytes whose time has passed.
  void expire(Clock::time_point now);
  /// Releases everything (the page that held the tokens is gone).
  void clear();
  std::size_t held() const { return held_; }

 private:
  struct Entry {
    std::string bytes;
    Clock::time_point deadline;
  };
  std::size_t max_held_;
  std::size_t held_ = 0;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace zirvanta::platform
