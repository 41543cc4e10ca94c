#pragma once
// Every command runs as one detached thread: streams and polls block for minutes, so a fixed pool
// would starve short commands. Nothing escapes a task.
#include <cstdio>
#include <exception>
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

/// Starts `task` on its own detached thread. False when no thread could be started (the task,
/// and what it owns, is then destroyed on the calling thread).
template <typename Task>
bool spawn_task(Task task) {
  try {
    std::thread([task = std::move(task)]() mutable {
      try {
        task();
      } catch (...) {
        std::fprintf(stderr, "zirvanta: a task failed: %s\n", exception_text(std::current_exception()).c_str());
      }
    }).detach();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace zirvanta::platform
