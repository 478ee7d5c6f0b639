#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "RavoNotesCore/Database/Executor.h"
#include "RavoNotesCore/Session/DebounceScheduler.h"

namespace ravo {
namespace {

using namespace std::chrono_literals;

// Drains the main loop until `done` holds or a second passes.
template <typename Done>
void runMainLoopUntil(ManualExecutor& mainLoop, Done done) {
  const auto give_up = std::chrono::steady_clock::now() + 1s;
  while (!done() && std::chrono::steady_clock::now() < give_up) {
    mainLoop.waitForWork(20ms);
    mainLoop.runPending();
  }
}

TEST(TaskDebounceSchedulerTest, ActionsRunLaterOnTheMainLoopUnlessCancelled) {
  auto mainLoop = std::make_shared<ManualExecutor>();
  TaskDebounceScheduler scheduler(mainLoop);
  std::vector<std::string> ran;

  scheduler.schedule(0ms, [&] { ran.push_back("zero delay, handle dropped"); });
  EXPECT_TRUE(ran.empty()) << "never inside schedule()";
  auto cancelled = scheduler.schedule(30ms, [&] { ran.push_back("cancelled"); });
  auto late = scheduler.schedule(40ms, [&] { ran.push_back("cancel after it ran"); });
  cancelled->cancel();
  cancelled->cancel();

  runMainLoopUntil(*mainLoop, [&] { return ran.size() == 2; });
  late->cancel();
  mainLoop->waitForWork(60ms);
  mainLoop->runPending();
  EXPECT_EQ(ran, (std::vector<std::string>{"zero delay, handle dropped", "cancel after it ran"}));
}

TEST(TaskDebounceSchedulerTest, ACancelAfterTheDeadlineButBeforeTheMainLoopRanStillStops) {
  auto mainLoop = std::make_shared<ManualExecutor>();
  TaskDebounceScheduler scheduler(mainLoop);
  bool ran = false;
  auto action = scheduler.schedule(0ms, [&] { ran = true; });
  ASSERT_TRUE(mainLoop->waitForWork(1s));
  action->cancel();
  mainLoop->runPending();
  EXPECT_FALSE(ran);
}

TEST(TaskDebounceSchedulerTest, NowStartsNearZeroAndNeverGoesBack) {
  TaskDebounceScheduler scheduler(std::make_shared<ManualExecutor>());
  const auto first = scheduler.now();
  const auto second = scheduler.now();
  EXPECT_LT(first, 1s);
  EXPECT_LE(first, second);
}

}  // namespace
}  // namespace ravo
