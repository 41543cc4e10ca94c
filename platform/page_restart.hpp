#pragma once
// What the window does when its web process ends unexpectedly: the first time it reloads the
// page and says so; a second end soon after offers a Reload button instead, so a page that keeps
// crashing never loops. Pure: the caller gives the time.
#include <chrono>
#include <optional>
#include <string_view>

namespace zirvanta::platform {

class PageRestart {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kSoon{60};

  enum class Action {
    reload,        // reloaded at once, with a short notice
    offer_reload,  // a notice with a Reload button
  };

  Action on_crash(Clock::time_point now) {
    const bool again = last_ && now - *last_ < kSoon;
    last_ = now;
    return again ? Action::offer_reload : Action::reload;
  }

 private:
  std::optional<Clock::time_point> last_;
};

inline constexpr std::string_view kRestartedNotice =
    "The view stopped unexpectedly and was restarted. Nothing saved was lost.";
inline constexpr std::string_view kStoppedAgainNotice =
    "The view stopped unexpectedly again. Nothing saved was lost. Reload it when you are ready.";

}  // namespace zirvanta::platform
