/*
 * Builds command calls whose answers are kept where a test can wait for them. make_call wraps a
 * shared Recorder in a RecordingChannel behind the call's Responder; whichever thread answers
 * appends an Outcome under the recorder's mutex, and the test picks it up with wait or count. The
 * channel shares ownership of the recorder, so a late answer still has somewhere to go. Events
 * take a separate path, into a sink made afresh for each call.
 */
#pragma once
// A CommandCall whose answer is recorded, for driving the dispatch without a window.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ipc.hpp"

namespace zirvanta::test_support {

struct Outcome {
  bool ok;
  std::string text;
  bool bytes = false;  // answered as raw bytes, not JSON text
};

class Recorder {
 public:
  // Answers are appended, never replaced, so a second answer to the same call shows in count()
  // while wait() still returns the first.
  void record(bool ok, std::string text, bool bytes = false) {
    std::lock_guard lock(mutex_);
    outcomes_.push_back({ok, std::move(text), bytes});
    changed_.notify_all();
  }
  /// The first answer; waits for it (a generous bound, so a lost answer fails instead of hanging).
  std::optional<Outcome> wait() {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so an answer recorded earlier returns at once, and
    // a spurious wakeup goes back to waiting.
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return !outcomes_.empty(); });
    if (outcomes_.empty()) return std::nullopt;
    return outcomes_.front();
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return outcomes_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Outcome> outcomes_;
};

class RecordingChannel : public platform::ReplyChannel {
 public:
  explicit RecordingChannel(std::shared_ptr<Recorder> recorder) : recorder_(std::move(recorder)) {}
  void send(bool ok, std::string text) override { recorder_->record(ok, std::move(text)); }
  // Raw bytes carry no success flag of their own, so they are recorded as a success.
  void send_bytes(std::string bytes) override { recorder_->record(true, std::move(bytes), true); }

 private:
  std::shared_ptr<Recorder> recorder_;
};

class RecordingEvents : public platform::EventSink {
 public:
  void emit(const std::string& event, const std::string& payload) override {
    std::lock_guard lock(mutex_);
    events.emplace_back(event, payload);
  }
  std::mutex mutex_;
  // Open to tests directly; hold mutex_ while reading if another thread may still emit.
  std::vector<std::pair<std::string, std::string>> events;
};

inline platform::CommandCall make_call(const std::string& name, nlohmann::json args,
                                       const std::shared_ptr<Recorder>& recorder) {
  platform::CommandCall call;
  call.name = name;
  call.payload.json = std::move(args);
  call.window_label = "main";
  call.origin = "app://localhost";
  call.reply = platform::Responder(std::make_unique<RecordingChannel>(recorder));
  call.events = std::make_shared<RecordingEvents>();
  return call;
}

}  // namespace zirvanta::test_support
