#pragma once
// Time as the core reads it.
//
// Code that stamps records or measures waits asks a Clock instead of the wall,
// so tests can hand in a fake one and step it. systemClock() is the real one.
//
// Thread-safety: implementations may be read from several threads at once.
#include <chrono>

namespace ravo {

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall time: what a user's watch says. May jump when the system time is set.
  [[nodiscard]] virtual std::chrono::system_clock::time_point now() const = 0;
  // Never goes back; only differences between two readings mean anything.
  [[nodiscard]] virtual std::chrono::steady_clock::time_point monotonicNow() const = 0;
};

// The system's clocks. Lives for the whole program.
[[nodiscard]] const Clock& systemClock();

// Seconds since 1970 as a double, with the clock's full precision.
[[nodiscard]] double secondsSince1970(std::chrono::system_clock::time_point time);

}  // namespace ravo
