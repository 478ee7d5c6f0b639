#pragma once
// A DebounceScheduler on fake time: nothing runs until the test advances it.
// advance() runs every action that falls due, in deadline order (ties in the
// order they were scheduled), with now() set to each action's deadline while
// it runs; actions scheduled meanwhile take part when they fall within the
// window. Single-threaded, like the main loop it stands for.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "RavoNotesCore/Session/DebounceScheduler.h"

namespace ravo::testing {

class ManualDebounceScheduler final : public DebounceScheduler {
 public:
  [[nodiscard]] Duration now() const override { return now_; }

  std::shared_ptr<ScheduledAction> schedule(Duration delay, std::function<void()> action) override {
    const Key key{now_ + std::max(delay, Duration::zero()), nextOrder_++};
    pending_.emplace(key, std::move(action));
    return std::make_shared<ScheduledAction>([this, key] { pending_.erase(key); });
  }

  // Moves time forward by `by`, running what falls due on the way.
  void advance(Duration by) {
    const Duration end = now_ + by;
    while (!pending_.empty() && pending_.begin()->first.first <= end) {
      auto due = pending_.extract(pending_.begin());
      now_ = due.key().first;
      due.mapped()();
    }
    now_ = end;
  }

  [[nodiscard]] std::size_t pendingCount() const { return pending_.size(); }
  // The deadline of the next pending action, if any.
  [[nodiscard]] std::optional<Duration> nextDeadline() const {
    if (pending_.empty()) return std::nullopt;
    return pending_.begin()->first.first;
  }

 private:
  using Key = std::pair<Duration, std::uint64_t>;
  Duration now_{};
  std::uint64_t nextOrder_ = 0;
  std::map<Key, std::function<void()>> pending_;
};

}  // namespace ravo::testing
