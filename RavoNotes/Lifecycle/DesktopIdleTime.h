#pragma once
// Seconds since the user's last input anywhere on the desktop, for the
// application lock's idle watch. GNOME's idle monitor on the session bus
// answers it; where none answers, the caller's own measure (the last input
// in our windows, which can only make the lock engage sooner) is used.
//
// Threads: main loop only. Each reading is one short bus call.
#include <functional>
#include <optional>

typedef struct _GDBusConnection GDBusConnection;

namespace ravo {

class DesktopIdleTime {
 public:
  // The session bus of this user.
  DesktopIdleTime();
  // A given bus (null: none answers); for tests on a private bus.
  explicit DesktopIdleTime(GDBusConnection* sessionBus);
  ~DesktopIdleTime();
  DesktopIdleTime(const DesktopIdleTime&) = delete;
  DesktopIdleTime& operator=(const DesktopIdleTime&) = delete;

  // The desktop's idle time, or none when no idle monitor answered.
  [[nodiscard]] std::optional<double> seconds() const;
  // seconds(), else `fallback()`.
  [[nodiscard]] double secondsOr(const std::function<double()>& fallback) const;

 private:
  GDBusConnection* bus_ = nullptr;  // owned reference, or null
};

}  // namespace ravo
