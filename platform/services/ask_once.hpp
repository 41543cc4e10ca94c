#pragma once
// A question the user answers once per run: later askers get the kept answer, and askers that
// come while the question is open wait for it. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zirvanta::platform::services {

class AskOnce : public std::enable_shared_from_this<AskOnce> {
 public:
  using Settle = std::function<void(bool yes)>;
  /// Shows the question; calls its argument with the answer (or never, if it goes away unanswered).
  using Ask = std::function<void(Settle answered)>;

  explicit AskOnce(Ask ask) : ask_(std::move(ask)) {}

  void decide(Settle settle) {
    if (answer_) return settle(*answer_);
    waiting_.push_back(std::move(settle));
    if (asking_) return;
    asking_ = true;
    ask_([weak = weak_from_this()](bool yes) {
      auto self = weak.lock();
      if (!self) return;
      self->answer_ = yes;
      self->asking_ = false;
      auto waiting = std::move(self->waiting_);
      for (Settle& settle : waiting) settle(yes);
    });
  }

 private:
  Ask ask_;
  std::optional<bool> answer_;
  bool asking_ = false;
  std::vector<Settle> waiting_;
};

}  // namespace zirvanta::platform::services
