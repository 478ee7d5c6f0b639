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

SerialExecutor::SerialExecutor(std::string logCategory)
    : logCategory_(std::move(logCategory)), thread_([this] { run(); }) {}

SerialExecutor::~SerialExecutor() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  available_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SerialExecutor::execute(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  available_.notify_one();
}

void SerialExecutor::run() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      available_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      work();
    } catch (const std::exception& error) {
      log::Logger(logCategory_).error(std::string("executor work failed: ") + error.what());
    } catch (...) {
      log::Logger(logCategory_).error("executor work failed");
    }
  }
}

}  // namespace ravo
