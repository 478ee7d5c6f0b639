#pragma once
// Delayed actions on the main loop, for work that waits until input has been
// quiet for a while (the title change monitor, a note session's commit, the
// search field).
//
// Callers ask a DebounceScheduler for the current time and for an action after
// a delay, and get back a ScheduledAction that cancels it. Debouncing is the
// caller's part: keep the handle of the pending action, cancel it when new
// input arrives and schedule a fresh one. Dropping a handle does not cancel.
//
// Threads: now(), schedule() and cancel() are called on the main loop, and
// every action runs there, never inside schedule() and never two at once.
// Tests drive a ManualDebounceScheduler (tests/TestSupport) with fake time.
#include <chrono>
#include <functional>
#include <memory>

namespace ravo {

class Executor;

// One pending action. cancel() runs the cancel step once; later calls, and
// calls after the action ran, do nothing.
class ScheduledAction {
 public:
  explicit ScheduledAction(std::function<void()> onCancel) : onCancel_(std::move(onCancel)) {}
  ScheduledAction(const ScheduledAction&) = delete;
  ScheduledAction& operator=(const ScheduledAction&) = delete;

  void cancel() {
    if (!onCancel_) return;
    auto onCancel = std::move(onCancel_);
    onCancel_ = nullptr;
    onCancel();
  }

 private:
  std::function<void()> onCancel_;
};

class DebounceScheduler {
 public:
  using Duration = std::chrono::nanoseconds;
  virtual ~DebounceScheduler() = default;

  // Time since a fixed start; never decreases.
  [[nodiscard]] virtual Duration now() const = 0;
  // Runs `action` once on the main loop after `delay` unless cancelled first.
  // Returns at once and never fails.
  virtual std::shared_ptr<ScheduledAction> schedule(Duration delay, std::function<void()> action) = 0;
};

// The real scheduler: time is the boot clock (it keeps counting while the
// computer sleeps); a timer thread waits out the delays and hands due actions
// to the main-loop executor. A cancel that arrives after the delay ran out but
// before the main loop started the action still stops it, because the action
// checks once more on the main loop. Pending actions are dropped when the
// scheduler is destroyed.
class TaskDebounceScheduler final : public DebounceScheduler {
 public:
  // `mainLoop` must outlive the scheduler's pending actions.
  explicit TaskDebounceScheduler(std::shared_ptr<Executor> mainLoop);
  ~TaskDebounceScheduler() override;
  TaskDebounceScheduler(const TaskDebounceScheduler&) = delete;
  TaskDebounceScheduler& operator=(const TaskDebounceScheduler&) = delete;

  [[nodiscard]] Duration now() const override;
  std::shared_ptr<ScheduledAction> schedule(Duration delay, std::function<void()> action) override;

 private:
  struct Timer;
  std::shared_ptr<Executor> mainLoop_;
  Duration start_;
  std::unique_ptr<Timer> timer_;
};

}  // namespace ravo
