#pragma once
// Where callbacks run. Observations hand their values to an Executor so that
// the application can deliver on its main loop, services on a worker thread
// and tests on a ManualExecutor that they drain themselves.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ravo {

class Executor {
 public:
  virtual ~Executor() = default;
  // Schedules work. Must be callable from any thread. Work runs at most once.
  virtual void execute(std::function<void()> work) = 0;
};

// Runs work at once on the calling thread.
class InlineExecutor final : public Executor {
 public:
  void execute(std::function<void()> work) override { work(); }
};

// Queues work until the owner runs it. Thread-safe.
class ManualExecutor final : public Executor {
 public:
  void execute(std::function<void()> work) override;
  // Runs queued work (and work queued meanwhile) until the queue is empty;
  // returns how many items ran.
  std::size_t runPending();
  // Waits until some work is queued or the timeout passes; true when work is queued.
  bool waitForWork(std::chrono::milliseconds timeout);
  [[nodiscard]] std::size_t pendingCount() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable available_;
  std::deque<std::function<void()>> queue_;
};

// One worker thread that runs work in submission order. The destructor runs
// the work already queued, then joins the thread. Exceptions thrown by work
// are caught and logged under the given category.
class SerialExecutor final : public Executor {
 public:
  explicit SerialExecutor(std::string logCategory = "database");
  ~SerialExecutor() override;
  SerialExecutor(const SerialExecutor&) = delete;
  SerialExecutor& operator=(const SerialExecutor&) = delete;

  void execute(std::function<void()> work) override;
  // True when called from this executor's thread.
  [[nodiscard]] bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  // Owned jointly by the executor and its thread, so that the last reference
  // to the executor may be dropped by work running on that very thread: the
  // thread is then detached and finishes the queue on its own.
  struct Shared {
    std::string logCategory;
    std::mutex mutex;
    std::condition_variable available;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
  };
  static void run(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace ravo
