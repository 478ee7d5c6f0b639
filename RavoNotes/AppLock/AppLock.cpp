#include "RavoNotes/AppLock/AppLock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "RavoNotesCore/Session/DebounceScheduler.h"
#include "RavoNotesCore/Support/Log.h"

namespace ravo {
namespace {

const log::Logger& lockLog() {
  static const log::Logger logger("applock");
  return logger;
}

template <class Call>
void guarded(const Call& call) {
  try {
    call();
  } catch (const std::exception& error) {
    lockLog().error(std::string("an application lock handler failed: ") + error.what());
  } catch (...) {
    lockLog().error("an application lock handler failed");
  }
}

DebounceScheduler::Duration durationOf(double seconds) {
  if (!(seconds > 0)) return DebounceScheduler::Duration::zero();
  return std::chrono::ceil<DebounceScheduler::Duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

std::shared_ptr<AppLock> AppLock::create(Dependencies dependencies) {
  if (!dependencies.authenticator || !dependencies.clock || !dependencies.idleSeconds || !dependencies.isAppActive) {
    throw std::invalid_argument("the application lock needs an authenticator, a clock, idle time and activity");
  }
  VaultLifecycleSource* lifecycle = dependencies.lifecycle;
  std::shared_ptr<AppLock> lock(new AppLock(std::move(dependencies)));
  if (lifecycle) {
    std::weak_ptr<AppLock> weak = lock;
    lock->lifecycleObservation_ = lifecycle->observe([weak](VaultLifecycleEvent event) {
      if (auto self = weak.lock()) self->handle(event);
    });
  }
  return lock;
}

AppLock::AppLock(Dependencies dependencies)
    : settings_(std::move(dependencies.settings)),
      authenticator_(std::move(dependencies.authenticator)),
      clock_(std::move(dependencies.clock)),
      idleSeconds_(std::move(dependencies.idleSeconds)),
      isAppActive_(std::move(dependencies.isAppActive)) {
  isEnabled_ = settings_.appLockEnabled();
  isLocked_ = isEnabled_;
  delay_ = settings_.appLockDelay();
}

AppLock::~AppLock() {
  if (timer_) timer_->cancel();
}

// ----- Locking and unlocking ---------------------------------------------------

void AppLock::lockNow() {
  if (!isEnabled_) return;
  cancelAuthentication();
  if (isLocked_) return;
  stopTimer();
  autoPrompted_ = false;
  setNotice(std::nullopt);
  runHandlers(willLock_);
  setLocked(true);
  runHandlers(didLock_);
}

void AppLock::unlock(std::function<void(bool)> done) {
  auto finish = [done = std::move(done)](bool unlocked) {
    if (done) done(unlocked);
  };
  if (!isLocked_ || isAuthenticating_) return finish(false);
  authenticate(unlockReason, [this, finish](AuthenticationOutcome outcome) {
    switch (outcome) {
      case AuthenticationOutcome::cancelled:
        setNotice(std::nullopt);
        return finish(false);
      case AuthenticationOutcome::failed:
        setNotice(failedNotice);
        return finish(false);
      case AuthenticationOutcome::unavailable:
        setNotice(unavailableNotice);
        return finish(false);
      case AuthenticationOutcome::succeeded:
        break;
    }
    setNotice(std::nullopt);
    setLocked(false);
    restartIdleTimer();
    runHandlers(didUnlock_);
    finish(true);
  });
}

void AppLock::promptIfNeeded() {
  if (!isLocked_ || autoPrompted_ || isAuthenticating_ || !isAppActive_()) return;
  autoPrompted_ = true;
  unlock();
}

// The one way a prompt of the lock is shown. The completion runs only while
// the lock is alive, and reports cancelled when a lock overtook the prompt,
// whatever the authenticator answered.
void AppLock::authenticate(const std::string& reason, std::function<void(AuthenticationOutcome)> done) {
  setAuthenticating(true);
  const std::int64_t remembered = generation_;
  std::weak_ptr<AppLock> weak = weak_from_this();
  auto answered = std::make_shared<bool>(false);
  authenticator_->authenticate(reason, [weak, remembered, answered, done](AuthenticationOutcome outcome) {
    if (*answered) return;
    *answered = true;
    auto self = weak.lock();
    if (!self) return;
    self->setAuthenticating(false);
    done(self->generation_ != remembered ? AuthenticationOutcome::cancelled : outcome);
  });
}

void AppLock::cancelAuthentication() {
  if (!isEnabled_) return;
  setGeneration(generation_ + 1);
  authenticator_->cancel();
}

// ----- Turning on and off, the delay ---------------------------------------------

void AppLock::setEnabled(bool wanted, std::function<void(AppLockToggleResult)> done) {
  auto finish = [done = std::move(done)](AppLockToggleResult result) {
    if (done) done(result);
  };
  auto current = [this] { return isEnabled_ ? AppLockToggleResult::enabled : AppLockToggleResult::disabled; };
  if (isAuthenticating_ || wanted == isEnabled_) return finish(current());

  if (!authenticator_->canAuthenticate()) {
    // Nobody can be confirmed. Turning on would lock the owner out; turning
    // off unprompted is harmless only while nothing is hidden, or anyone at
    // the lock screen could switch the lock off.
    if (wanted || isLocked_) return finish(AppLockToggleResult::unavailable);
    applyEnabled(false);
    return finish(AppLockToggleResult::disabled);
  }
  authenticate(wanted ? turnOnReason : turnOffReason, [this, wanted, finish](AuthenticationOutcome outcome) {
    switch (outcome) {
      case AuthenticationOutcome::cancelled:
        return finish(AppLockToggleResult::cancelled);
      case AuthenticationOutcome::failed:
        return finish(AppLockToggleResult::failed);
      case AuthenticationOutcome::unavailable:
        return finish(AppLockToggleResult::unavailable);
      case AuthenticationOutcome::succeeded:
        break;
    }
    applyEnabled(wanted);
    finish(wanted ? AppLockToggleResult::enabled : AppLockToggleResult::disabled);
  });
}

void AppLock::applyEnabled(bool wanted) {
  settings_.setAppLockEnabled(wanted);
  setEnabledFlag(wanted);
  if (wanted) {
    restartIdleTimer();
  } else {
    stopTimer();
    setLocked(false);
  }
  runHandlers(enabledChange_, wanted);
}

void AppLock::setDelay(std::int64_t seconds) {
  const auto& options = Settings::appLockDelayOptions;
  if (std::find(options.begin(), options.end(), seconds) == options.end()) return;
  settings_.setAppLockDelay(seconds);
  setDelayValue(seconds);
  if (isEnabled_ && !isLocked_ && isAppActive_()) restartIdleTimer();
}

// ----- Events and timers -------------------------------------------------------

void AppLock::handle(VaultLifecycleEvent event) {
  switch (event) {
    case VaultLifecycleEvent::appResigned:
      if (!isEnabled_ || isLocked_ || isAuthenticating_) return;
      if (delay_ <= 0) return lockNow();
      return startTimer(TimerKind::inactivityCountdown, static_cast<double>(delay_), &AppLock::countdownExpired);
    case VaultLifecycleEvent::appBecameActive:
      stopTimer();
      if (isLocked_) {
        autoPrompted_ = false;
        std::weak_ptr<AppLock> weak = weak_from_this();
        (void)clock_->schedule(DebounceScheduler::Duration::zero(), [weak] {
          if (auto self = weak.lock()) self->promptIfNeeded();
        });
      } else {
        restartIdleTimer();
      }
      return;
    case VaultLifecycleEvent::deviceLocked:
      return lockNow();
  }
}

void AppLock::restartIdleTimer() {
  if (isEnabled_ && !isLocked_ && delay_ > 0) {
    startTimer(TimerKind::idleWatch, 0, &AppLock::idleWatchStep);
  } else {
    stopTimer();
  }
}

void AppLock::startTimer(TimerKind kind, double seconds, void (AppLock::*body)()) {
  stopTimer();
  std::weak_ptr<AppLock> weak = weak_from_this();
  timerKind_ = kind;
  timer_ = clock_->schedule(durationOf(seconds), [weak, body] {
    if (auto self = weak.lock()) (self.get()->*body)();
  });
}

void AppLock::stopTimer() {
  if (timer_) timer_->cancel();
  timer_.reset();
  timerKind_ = TimerKind::none;
}

void AppLock::countdownExpired() {
  timer_.reset();
  timerKind_ = TimerKind::none;
  lockNow();
}

// Sleeps exactly until the idle time could first reach the delay; input
// during the sleep only pushes the lock further out.
void AppLock::idleWatchStep() {
  const double remaining = static_cast<double>(delay_) - idleSeconds_();
  if (remaining <= 0) {
    timer_.reset();
    timerKind_ = TimerKind::none;
    return lockNow();
  }
  startTimer(TimerKind::idleWatch, remaining, &AppLock::idleWatchStep);
}

// ----- Handlers and observation --------------------------------------------------

AppLock::HandlerToken AppLock::onWillLock(std::function<void()> handler) {
  willLock_.emplace_back(HandlerToken{++nextHandlerId_}, std::move(handler));
  return willLock_.back().first;
}

AppLock::HandlerToken AppLock::onDidLock(std::function<void()> handler) {
  didLock_.emplace_back(HandlerToken{++nextHandlerId_}, std::move(handler));
  return didLock_.back().first;
}

AppLock::HandlerToken AppLock::onDidUnlock(std::function<void()> handler) {
  didUnlock_.emplace_back(HandlerToken{++nextHandlerId_}, std::move(handler));
  return didUnlock_.back().first;
}

AppLock::HandlerToken AppLock::onEnabledChange(std::function<void(bool)> handler) {
  enabledChange_.emplace_back(HandlerToken{++nextHandlerId_}, std::move(handler));
  return enabledChange_.back().first;
}

void AppLock::removeHandler(HandlerToken token) {
  std::erase_if(didLock_, [&](const auto& entry) { return entry.first == token; });
}

std::int64_t AppLock::observe(std::function<void(Property)> observer) {
  observers_.emplace_back(++nextObserverId_, std::move(observer));
  return nextObserverId_;
}

void AppLock::removeObserver(std::int64_t id) {
  std::erase_if(observers_, [&](const auto& entry) { return entry.first == id; });
}

// Handlers may register or remove handlers while they run: the list is
// copied first, so the round runs exactly the handlers present when it began.
template <class List, class... Args>
void AppLock::runHandlers(const List& list, Args... args) {
  const List round = list;
  for (const auto& entry : round) guarded([&] { entry.second(args...); });
}

void AppLock::notify(Property property) {
  const auto round = observers_;
  for (const auto& entry : round) guarded([&] { entry.second(property); });
}

void AppLock::setLocked(bool value) {
  if (isLocked_ == value) return;
  isLocked_ = value;
  notify(Property::isLocked);
}

void AppLock::setEnabledFlag(bool value) {
  if (isEnabled_ == value) return;
  isEnabled_ = value;
  notify(Property::isEnabled);
}

void AppLock::setAuthenticating(bool value) {
  if (isAuthenticating_ == value) return;
  isAuthenticating_ = value;
  notify(Property::isAuthenticating);
}

void AppLock::setNotice(std::optional<std::string> value) {
  if (notice_ == value) return;
  notice_ = std::move(value);
  notify(Property::notice);
}

void AppLock::setDelayValue(std::int64_t value) {
  if (delay_ == value) return;
  delay_ = value;
  notify(Property::delay);
}

void AppLock::setGeneration(std::int64_t value) {
  if (generation_ == value) return;
  generation_ = value;
  notify(Property::generation);
}

}  // namespace ravo
