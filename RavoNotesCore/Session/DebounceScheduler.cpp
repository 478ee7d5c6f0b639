#include "RavoNotesCore/Session/DebounceScheduler.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "RavoNotesCore/Database/Executor.h"

namespace ravo {
namespace {

DebounceScheduler::Duration bootTime() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The timer thread waits in slices no longer than this, so a deadline on the
// boot clock is met soon after the computer wakes from sleep.
constexpr auto longestWait = std::chrono::seconds(1);

}  // namespace

struct TaskDebounceScheduler::Timer {
  struct Pending {
    Duration deadline;
    std::uint64_t order;
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::function<void()> action;
    bool operator>(const Pending& other) const {
      return deadline != other.deadline ? deadline > other.deadline : order > other.order;
    }
  };

  std::mutex mutex;
  std::condition_variable changed;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> queue;  // guarded by mutex
  std::uint64_t nextOrder = 0;                                               // guarded by mutex
  bool stopping = false;                                                     // guarded by mutex
  std::thread thread;

  void run(Executor& mainLoop) {
    std::unique_lock lock(mutex);
    while (!stopping) {
      if (queue.empty()) {
        changed.wait(lock);
        continue;
      }
      const Duration remaining = queue.top().deadline - bootTime();
      if (remaining > Duration::zero()) {
        changed.wait_for(lock, std::min<Duration>(remaining, longestWait));
        continue;
      }
      Pending due = queue.top();
      queue.pop();
      if (due.cancelled->load()) continue;
      lock.unlock();
      mainLoop.execute([cancelled = due.cancelled, action = std::move(due.action)] {
        if (!cancelled->load()) action();
      });
      lock.lock();
    }
  }
};

TaskDebounceScheduler::TaskDebounceScheduler(std::shared_ptr<Executor> mainLoop)
    : mainLoop_(std::move(mainLoop)), start_(bootTime()), timer_(std::make_unique<Timer>()) {
  timer_->thread = std::thread([timer = timer_.get(), mainLoop = mainLoop_] { timer->run(*mainLoop); });
}

TaskDebounceScheduler::~TaskDebounceScheduler() {
  {
    std::lock_guard lock(timer_->mutex);
    timer_->stopping = true;
  }
  timer_->changed.notify_all();
  timer_->thread.join();
}

DebounceScheduler::Duration TaskDebounceScheduler::now() const {
  return bootTime() - start_;
}

std::shared_ptr<ScheduledAction> TaskDebounceScheduler::schedule(Duration delay, std::function<void()> action) {
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(timer_->mutex);
    timer_->queue.push(Timer::Pending{bootTime() + std::max(delay, Duration::zero()), timer_->nextOrder++, cancelled,
                                      std::move(action)});
  }
  timer_->changed.notify_all();
  return std::make_shared<ScheduledAction>([cancelled] { cancelled->store(true); });
}

}  // namespace ravo
