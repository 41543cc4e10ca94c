#pragma once
// Streams and polls block for minutes, so each such command runs as one detached thread of its
// own (a fixed pool would starve short commands behind them). Short commands (key reads, echoes)
// share a few threads kept waiting, which spares them the start of a thread. Nothing escapes a
// task.
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace zirvanta::platform {

/// The text of an exception, for the call's error.
inline std::string exception_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "The command failed with an unknown error.";
  }
}

/// Runs `task`; what it throws is written to standard error, never passed on.
template <typename Task>
void run_guarded(Task& task) noexcept {
  try {
    task();
  } catch (...) {
    std::fprintf(stderr, "zirvanta: a task failed: %s\n", exception_text(std::current_exception()).c_str());
  }
}

/// Starts `task` on its own detached thread. False when no thread could be started (the task,
/// and what it owns, is then destroyed on the calling thread).
template <typename Task>
bool spawn_task(Task task) {
  try {
    std::thread([task = std::move(task)]() mutable { run_guarded(task); }).detach();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

/// run_short_task for a task held by a std::function.
bool run_shared_task(std::function<void()> task);

/// Starts `task` on one of the threads shared by short tasks, or on a thread of its own when
/// every shared one is busy, so a task that blocks never holds up the next. False when no thread
/// could be started (the task is then destroyed on the calling thread).
template <typename Task>
bool run_short_task(Task task) {
  // std::function copies what it holds; the task (it owns the call's answer) is moved only once.
  auto held = std::make_shared<Task>(std::move(task));
  return run_shared_task([held] { (*held)(); });
}

}  // namespace zirvanta::platform
