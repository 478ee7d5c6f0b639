#include "TestSupport/FakeClock.h"

namespace ravo::testing {

FakeClock::FakeClock(std::chrono::system_clock::time_point start) : wall_(start), monotonic_(std::chrono::hours(1)) {}

std::chrono::system_clock::time_point FakeClock::now() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return wall_;
}

std::chrono::steady_clock::time_point FakeClock::monotonicNow() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return monotonic_;
}

void FakeClock::advance(std::chrono::nanoseconds by) {
  std::lock_guard<std::mutex> guard(mutex_);
  wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
  monotonic_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
}

void FakeClock::setWall(std::chrono::system_clock::time_point wall) {
  std::lock_guard<std::mutex> guard(mutex_);
  wall_ = wall;
}

}  // namespace ravo::testing
