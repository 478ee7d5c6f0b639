#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "RavoNotes/MainLoop/MainLoopExecutor.h"
#include "RavoNotesCore/Session/DebounceScheduler.h"

namespace ravo {
namespace {

using namespace std::chrono_literals;

class MainLoopExecutorTest : public ::testing::Test {
 protected:
  ~MainLoopExecutorTest() override { g_main_context_unref(context_); }

  // Iterates the context until `done` or a generous limit (not a timing check).
  template <class Done>
  void iterateUntil(Done done) {
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < limit) g_main_context_iteration(context_, TRUE);
  }

  GMainContext* context_ = g_main_context_new();
};

TEST_F(MainLoopExecutorTest, WorkFromAnyThreadRunsInOrderOnTheLoopThreadAndNeverInline) {
  auto executor = std::make_shared<MainLoopExecutor>(context_);
  std::vector<int> ran;
  std::vector<std::thread::id> threads;
  executor->execute([&] {
    ran.push_back(0);
    threads.push_back(std::this_thread::get_id());
  });
  EXPECT_TRUE(ran.empty()) << "execute() on the loop thread only queues";
  std::thread worker([&] {
    for (int i = 1; i <= 3; ++i) {
      executor->execute([&, i] {
        ran.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
    }
  });
  worker.join();
  iterateUntil([&] { return ran.size() == 4; });
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
  for (const auto& id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(MainLoopExecutorTest, ThrowingWorkDoesNotStopTheLoop) {
  MainLoopExecutor executor(context_);
  bool after = false;
  executor.execute([] { throw std::runtime_error("boom"); });
  executor.execute([&] { after = true; });
  iterateUntil([&] { return after; });
  EXPECT_TRUE(after);
}

TEST_F(MainLoopExecutorTest, ScheduledActionsRunOnTheLoopUnlessCancelled) {
  auto executor = std::make_shared<MainLoopExecutor>(context_);
  TaskDebounceScheduler scheduler(executor);
  bool ran = false;
  bool cancelledRan = false;
  auto cancelled = scheduler.schedule(1ms, [&] { cancelledRan = true; });
  cancelled->cancel();
  (void)scheduler.schedule(5ms, [&] { ran = true; });
  iterateUntil([&] { return ran; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(cancelledRan);
}

TEST_F(MainLoopExecutorTest, WorkLeftWhenTheContextGoesIsDroppedUnrun) {
  auto owned = std::make_shared<int>(0);
  std::weak_ptr<int> watch = owned;
  {
    GMainContext* context = g_main_context_new();
    MainLoopExecutor executor(context);
    g_main_context_unref(context);
    executor.execute([owned = std::move(owned)] { ++*owned; });
  }
  EXPECT_TRUE(watch.expired()) << "the queued work was released with the context";
}

}  // namespace
}  // namespace ravo
