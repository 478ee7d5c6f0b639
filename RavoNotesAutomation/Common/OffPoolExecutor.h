#pragma once
// OffPoolExecutor: runs units of work that may block (database access, file
// input and output, waiting on semaphores) each on a thread of its own, so no
// unit ever waits for another one to free a thread.
//
// One shared instance lives for the life of the process. The MCP server's loop
// and every tool call run on it while the main thread waits.
#include <exception>
#include <functional>
#include <future>
#include <type_traits>
#include <utility>

namespace ravo {

class OffPoolExecutor {
 public:
  [[nodiscard]] static OffPoolExecutor& shared();

  // Starts `work` on a new thread and returns at once. An exception that
  // escapes `work` is logged and dropped. Thread-safe.
  void enqueue(std::function<void()> work);

  // Runs `operation` on the executor while the calling thread waits, and
  // returns its result (or rethrows its exception) on the calling thread.
  template <typename Operation>
  auto runAndWait(Operation operation) -> std::invoke_result_t<Operation> {
    using Result = std::invoke_result_t<Operation>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(operation));
    std::future<Result> result = task->get_future();
    enqueue([task] { (*task)(); });
    return result.get();
  }

 private:
  OffPoolExecutor() = default;
};

}  // namespace ravo
