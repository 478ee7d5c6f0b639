#pragma once
// The application lock: hides the whole library behind the owner's login
// password. When it is on, the application starts locked, locks again after
// `delay` seconds without input while it is active, after `delay` seconds of
// being inactive, at once when the computer sleeps, the screen locks, the
// screen saver starts or the session is switched away, and on "Lock Ravo
// Notes Now". The lock holds no keys and seals nothing.
//
// States: Off (not enabled), Unlocked (enabled; an idle watch runs while the
// application is active, an inactivity countdown while it is not) and Locked.
// `generation` grows each time lockNow() runs while enabled, so a prompt or a
// request that a lock overtook can tell.
//
// Time and the main loop come in through a DebounceScheduler: the timers are
// its scheduled actions, and the automatic prompt task is one with no delay.
// The idle watch never polls: it sleeps the whole remaining time, measures
// once on waking and sleeps again for what is left.
//
// Threads: main loop only; every operation, handler, observer and timer runs
// there. Create with AppLock::create (timers, prompts and the lifecycle
// subscription hold the lock weakly, so a late event of a gone lock is
// dropped).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RavoNotes/AppLock/AppAuthenticator.h"
#include "RavoNotes/Lifecycle/VaultLifecycle.h"
#include "RavoNotesCore/Settings/Settings.h"

namespace ravo {

class DebounceScheduler;
class ScheduledAction;

enum class AppLockToggleResult { enabled, disabled, cancelled, unavailable, failed };

class AppLock : public std::enable_shared_from_this<AppLock> {
 public:
  struct HandlerToken {
    std::int64_t id = 0;
    friend bool operator==(const HandlerToken&, const HandlerToken&) = default;
  };
  // The observed properties; observers hear a property only when it changed.
  enum class Property { isEnabled, isLocked, isAuthenticating, notice, delay, generation };
  // The one timer that may run.
  enum class TimerKind { none, idleWatch, inactivityCountdown };

  static constexpr const char* unlockReason = "Unlock Ravo Notes";
  static constexpr const char* turnOnReason = "Turn on App Lock";
  static constexpr const char* turnOffReason = "Turn off App Lock";
  static constexpr const char* failedNotice = "That did not work. Try again with your login password.";
  static constexpr const char* unavailableNotice =
      "This computer cannot confirm who you are right now. Set a login password in your system settings, then try "
      "again.";

  struct Dependencies {
    Settings settings;
    std::unique_ptr<AppAuthenticator> authenticator;  // required
    std::shared_ptr<DebounceScheduler> clock;         // required: the boot clock and the main loop
    std::function<double()> idleSeconds;              // seconds since the user's last input
    std::function<bool()> isAppActive;                // whether one of our windows is the active one
    VaultLifecycleSource* lifecycle = nullptr;        // optional; need not outlive the call
  };

  // Reads the two settings (enabled: start locked) and subscribes to the
  // lifecycle source. Starts no timer. Throws std::invalid_argument when a
  // required dependency is missing.
  [[nodiscard]] static std::shared_ptr<AppLock> create(Dependencies dependencies);
  ~AppLock();
  AppLock(const AppLock&) = delete;
  AppLock& operator=(const AppLock&) = delete;

  [[nodiscard]] bool isEnabled() const { return isEnabled_; }
  [[nodiscard]] bool isLocked() const { return isLocked_; }
  [[nodiscard]] bool isAuthenticating() const { return isAuthenticating_; }
  [[nodiscard]] const std::optional<std::string>& notice() const { return notice_; }
  [[nodiscard]] std::int64_t delay() const { return delay_; }
  [[nodiscard]] std::int64_t generation() const { return generation_; }
  [[nodiscard]] TimerKind timer() const { return timerKind_; }

  // Locks now (nothing while the lock is off); an open prompt is ended and
  // counts as cancelled. On an already locked application only the prompt
  // is ended and `generation` grows.
  void lockNow();
  // Prompts and unlocks; `done` gets true when the application was unlocked.
  // Refuses (false, no prompt) when not locked or while a prompt is open.
  void unlock(std::function<void(bool)> done = {});
  // The automatic prompt: once per locked period or activation, only while
  // the application is active.
  void promptIfNeeded();
  // Turns the lock on or off after the owner confirmed it. Turning off
  // without a way to authenticate is allowed only while unlocked; a locked
  // application answers `unavailable` and stays locked.
  void setEnabled(bool wanted, std::function<void(AppLockToggleResult)> done = {});
  // Accepts only Settings::appLockDelayOptions; other values change nothing.
  void setDelay(std::int64_t seconds);
  void handle(VaultLifecycleEvent event);

  // Tokens count 1, 2, 3 ... across the four lists. Handlers run in
  // registration order; a handler that throws is logged and the others run.
  HandlerToken onWillLock(std::function<void()> handler);
  HandlerToken onDidLock(std::function<void()> handler);
  HandlerToken onDidUnlock(std::function<void()> handler);
  HandlerToken onEnabledChange(std::function<void(bool)> handler);
  // Removes a didLock handler; tokens of the other lists stay registered.
  void removeHandler(HandlerToken token);

  // Observation of the six properties; the id removes the observer.
  std::int64_t observe(std::function<void(Property)> observer);
  void removeObserver(std::int64_t id);

 private:
  explicit AppLock(Dependencies dependencies);

  void authenticate(const std::string& reason, std::function<void(AuthenticationOutcome)> done);
  void cancelAuthentication();
  void restartIdleTimer();
  void startTimer(TimerKind kind, double seconds, void (AppLock::*body)());
  void stopTimer();
  void idleWatchStep();
  void countdownExpired();
  void applyEnabled(bool wanted);

  void setLocked(bool value);
  void setEnabledFlag(bool value);
  void setAuthenticating(bool value);
  void setNotice(std::optional<std::string> value);
  void setDelayValue(std::int64_t value);
  void setGeneration(std::int64_t value);
  void notify(Property property);
  template <class List, class... Args>
  static void runHandlers(const List& list, Args... args);

  // Constant after construction.
  Settings settings_;
  std::unique_ptr<AppAuthenticator> authenticator_;
  std::shared_ptr<DebounceScheduler> clock_;
  std::function<double()> idleSeconds_;
  std::function<bool()> isAppActive_;
  std::unique_ptr<VaultLifecycleObservation> lifecycleObservation_;

  // Observed state.
  bool isEnabled_ = false;
  bool isLocked_ = false;
  bool isAuthenticating_ = false;
  std::optional<std::string> notice_;
  std::int64_t delay_ = 300;
  std::int64_t generation_ = 0;

  std::shared_ptr<ScheduledAction> timer_;
  TimerKind timerKind_ = TimerKind::none;
  bool autoPrompted_ = false;
  std::int64_t nextHandlerId_ = 0;
  std::vector<std::pair<HandlerToken, std::function<void()>>> willLock_;
  std::vector<std::pair<HandlerToken, std::function<void()>>> didLock_;
  std::vector<std::pair<HandlerToken, std::function<void()>>> didUnlock_;
  std::vector<std::pair<HandlerToken, std::function<void(bool)>>> enabledChange_;
  std::int64_t nextObserverId_ = 0;
  std::vector<std::pair<std::int64_t, std::function<void(Property)>>> observers_;
};

}  // namespace ravo
