#include <gtest/gtest.h>

#include <latch>
#include <stdexcept>
#include <thread>

#include "RavoNotesAutomation/Common/OffPoolExecutor.h"

namespace ravo {
namespace {

TEST(OffPoolExecutor, RunsOnAnotherThreadAndHandsBackTheResult) {
  const auto caller = std::this_thread::get_id();
  const auto ranOn = OffPoolExecutor::shared().runAndWait([] { return std::this_thread::get_id(); });
  EXPECT_NE(ranOn, caller);
  EXPECT_THROW(OffPoolExecutor::shared().runAndWait([]() -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
}

TEST(OffPoolExecutor, UnitsNeverWaitForEachOther) {
  // Each unit blocks until all have started: this only ends if every unit
  // has a thread of its own.
  constexpr int units = 32;
  std::latch started(units);
  std::latch finished(units);
  for (int i = 0; i < units; ++i) {
    OffPoolExecutor::shared().enqueue([&] {
      started.arrive_and_wait();
      finished.count_down();
    });
  }
  finished.wait();
  SUCCEED();
}

}  // namespace
}  // namespace ravo
