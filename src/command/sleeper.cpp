#include "command/sleeper.hpp"

#include <condition_variable>
#include <mutex>

namespace zirvanta {

namespace {

// One state for all the app's sleepers: an interruption is for the whole app, and it stays.
struct AppWaits {
  std::mutex mutex;
  std::condition_variable changed;
  bool interrupted = false;
};

AppWaits& app_waits() {
  static AppWaits waits;
  return waits;
}

class AppSleeper : public Sleeper {
 public:
  bool sleep_for(std::chrono::milliseconds duration) override {
    AppWaits& waits = app_waits();
    std::unique_lock lock(waits.mutex);
    return !waits.changed.wait_for(lock, duration, [&] { return waits.interrupted; });
  }
};

}  // namespace

std::shared_ptr<Sleeper> make_app_sleeper() { return std::make_shared<AppSleeper>(); }

void interrupt_app_sleepers() {
  AppWaits& waits = app_waits();
  {
    std::lock_guard lock(waits.mutex);
    waits.interrupted = true;
  }
  waits.changed.notify_all();
}

}  // namespace zirvanta
