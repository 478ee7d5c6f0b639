#include "RavoNotesCore/Database/Executor.h"

#include "RavoNotesCore/Support/Log.h"

namespace ravo {

void ManualExecutor::execute(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  available_.notify_all();
}

std::size_t ManualExecutor::runPending() {
  std::size_t count = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return count;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
    ++count;
  }
}

bool ManualExecutor::waitForWork(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return available_.wait_for(lock, timeout, [&] { return !queue_.empty(); });
}

std::size_t ManualExecutor::pendingCount() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

SerialExecutor::SerialExecutor(std::string logCategory) : shared_(std::make_shared<Shared>()) {
  shared_->logCategory = std::move(logCategory);
  thread_ = std::thread([shared = shared_] { run(shared); });
}

SerialExecutor::~SerialExecutor() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->available.notify_all();
  if (!thread_.joinable()) return;
  // Joining from the executor's own thread would deadlock (and throw).
  if (isCurrent()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void SerialExecutor::execute(std::function<void()> work) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->queue.push_back(std::move(work));
  }
  shared_->available.notify_one();
}

void SerialExecutor::run(const std::shared_ptr<Shared>& shared) {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(shared->mutex);
      shared->available.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
      if (shared->queue.empty()) return;
      work = std::move(shared->queue.front());
      shared->queue.pop_front();
    }
    try {
      work();
    } catch (const std::exception& error) {
      log::Logger(shared->logCategory).error(std::string("executor work failed: ") + error.what());
    } catch (...) {
      log::Logger(shared->logCategory).error("executor work failed");
    }
  }
}

}  // namespace ravo
