#pragma once
// Waiting inside a command (video polls). Injected, so tests never wait; in the app the wait ends
// early when the window closes.
#include <chrono>
#include <memory>

namespace zirvanta {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  /// False when the wait was cut short because the app is ending.
  virtual bool sleep_for(std::chrono::milliseconds duration) = 0;
};

/// The app's sleeper: a real wait that `interrupt_app_sleepers()` ends for every sleeper at once.
std::shared_ptr<Sleeper> make_app_sleeper();
/// Ends every wait of the app's sleepers, now and later (the window has closed).
void interrupt_app_sleepers();

}  // namespace zirvanta
