#pragma once
// A clock that moves only when a test moves it. Both readings start at a
// fixed instant and advance together. Safe to read from several threads.
#include <mutex>

#include "RavoNotesCore/Support/Clock.h"

namespace ravo::testing {

class FakeClock final : public Clock {
 public:
  // 2026-01-01 00:00:00 UTC unless told otherwise.
  explicit FakeClock(std::chrono::system_clock::time_point start =
                         std::chrono::system_clock::time_point(std::chrono::seconds(1767225600)));

  std::chrono::system_clock::time_point now() const override;
  std::chrono::steady_clock::time_point monotonicNow() const override;

  // Moves both readings forward.
  void advance(std::chrono::nanoseconds by);
  // Sets the wall reading only, as a user changing the system time (it may go back).
  void setWall(std::chrono::system_clock::time_point wall);

 private:
  mutable std::mutex mutex_;
  std::chrono::system_clock::time_point wall_;       // guarded by mutex_
  std::chrono::steady_clock::time_point monotonic_;  // guarded by mutex_
};

}  // namespace ravo::testing
