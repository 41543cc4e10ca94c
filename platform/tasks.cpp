#include "platform/tasks.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace zirvanta::platform {

namespace {

/// Threads kept for short tasks, at the most: a few key reads at once are the most the page makes.
constexpr std::size_t kSharedThreads = 4;

struct SharedThreads {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> waiting;
  std::size_t idle = 0;
  std::size_t started = 0;
};

/// One shared thread: runs what waits, one task after another, for as long as the process lives.
/// It holds the pool, so the pool outlives the static that made it.
void serve(std::shared_ptr<SharedThreads> pool) {
  std::unique_lock lock(pool->mutex);
  for (;;) {
    ++pool->idle;
    pool->wake.wait(lock, [&] { return !pool->waiting.empty(); });
    --pool->idle;
    std::function<void()> task = std::move(pool->waiting.front());
    pool->waiting.pop_front();
    lock.unlock();
    run_guarded(task);
    task = nullptr;  // what the task holds (its call's answer) goes before the thread waits again
    lock.lock();
  }
}

}  // namespace

bool run_shared_task(std::function<void()> task) {
  static const auto pool = std::make_shared<SharedThreads>();
  {
    std::unique_lock lock(pool->mutex);
    bool queued = false;
    if (pool->idle > pool->waiting.size()) {
      queued = true;
    } else if (pool->started < kSharedThreads) {
      try {
        std::thread(serve, pool).detach();
        ++pool->started;
        queued = true;
      } catch (const std::exception&) {
        // no thread to share: the task gets one of its own, if one can start
      }
    }
    if (queued) {
      pool->waiting.push_back(std::move(task));
      lock.unlock();
      pool->wake.notify_one();
      return true;
    }
  }
  return spawn_task(std::move(task));
}

}  // namespace zirvanta::platform
