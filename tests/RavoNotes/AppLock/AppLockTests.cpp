#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotes/AppLock/AppLock.h"
#include "RavoNotes/AppLock/AppLockScreenModel.h"
#include "TestSupport/ManualDebounceScheduler.h"

namespace ravo {
namespace {

using namespace std::chrono_literals;
using Outcome = AuthenticationOutcome;

// Prompts wait until the test answers them. A cancel() ends the open prompt
// with `answerOnCancel` (what the system says after the prompt was closed).
class FakeAuthenticator final : public AppAuthenticator {
 public:
  bool available = true;
  Outcome answerOnCancel = Outcome::cancelled;
  std::vector<std::string> reasons;
  int cancels = 0;

  bool canAuthenticate() override { return available; }
  void authenticate(const std::string& reason, Completion done) override {
    reasons.push_back(reason);
    pending_ = std::move(done);
  }
  void cancel() override {
    ++cancels;
    if (pending_) answer(answerOnCancel);
  }
  [[nodiscard]] bool isPrompting() const { return static_cast<bool>(pending_); }
  void answer(Outcome outcome) {
    ASSERT_TRUE(pending_) << "no prompt is open";
    auto done = std::move(pending_);
    pending_ = nullptr;
    done(outcome);
  }

 private:
  Completion pending_;
};

class FakeLifecycle final : public VaultLifecycleSource {
 public:
  struct Observation final : VaultLifecycleObservation {
    explicit Observation(FakeLifecycle& source) : source(source) {}
    ~Observation() override { source.handler_ = nullptr; }
    FakeLifecycle& source;
  };
  std::unique_ptr<VaultLifecycleObservation> observe(Handler handler) override {
    handler_ = std::move(handler);
    return std::make_unique<Observation>(*this);
  }
  void send(VaultLifecycleEvent event) {
    if (handler_) handler_(event);
  }
  [[nodiscard]] bool isObserved() const { return static_cast<bool>(handler_); }

 private:
  Handler handler_;
};

class AppLockTest : public ::testing::Test {
 public:  // the state table's events reach into the fakes
  AppLockTest() : settings_(database_) {}

  // A lock over the current settings; the fixture keeps the fake authenticator.
  std::shared_ptr<AppLock> makeLock() {
    auto authenticator = std::make_unique<FakeAuthenticator>();
    auth_ = authenticator.get();
    AppLock::Dependencies deps{settings_,
                               std::move(authenticator),
                               clock_,
                               [this] {
                                 ++idleReads_;
                                 return std::chrono::duration<double>(clock_->now() - lastInput_).count();
                               },
                               [this] { return active_; },
                               &lifecycle_};
    return AppLock::create(std::move(deps));
  }

  // A lock in the given state: "off", "unlocked" (active, idle watch running)
  // or "locked".
  std::shared_ptr<AppLock> lockIn(const std::string& state) {
    settings_.setAppLockEnabled(state != "off");
    auto lock = makeLock();
    if (state == "unlocked") {
      lock->unlock();
      auth_->answer(Outcome::succeeded);
      EXPECT_FALSE(lock->isLocked());
    }
    return lock;
  }

  void input() { lastInput_ = clock_->now(); }
  void advance(std::chrono::nanoseconds by) { clock_->advance(by); }

  AppDatabase database_ = AppDatabase::inMemory();
  Settings settings_;
  std::shared_ptr<testing::ManualDebounceScheduler> clock_ = std::make_shared<testing::ManualDebounceScheduler>();
  FakeLifecycle lifecycle_;
  FakeAuthenticator* auth_ = nullptr;
  DebounceScheduler::Duration lastInput_{};
  bool active_ = true;
  int idleReads_ = 0;
};

std::string stateOf(const AppLock& lock) {
  if (!lock.isEnabled()) return lock.isLocked() ? "off but locked" : "off";
  return lock.isLocked() ? "locked" : "unlocked";
}

std::string timerOf(const AppLock& lock) {
  switch (lock.timer()) {
    case AppLock::TimerKind::none:
      return "none";
    case AppLock::TimerKind::idleWatch:
      return "idle watch";
    case AppLock::TimerKind::inactivityCountdown:
      return "countdown";
  }
  return "?";
}

std::string nameOf(AppLockToggleResult result) {
  const char* names[] = {"enabled", "disabled", "cancelled", "unavailable", "failed"};
  return names[static_cast<int>(result)];
}

TEST_F(AppLockTest, ConstructionFollowsTheSettings) {
  struct Case {
    bool enabled;
    std::optional<std::string> storedDelay;
    std::string state;
    std::int64_t delay;
  };
  const std::vector<Case> cases = {
      {false, std::nullopt, "off", 300}, {true, std::nullopt, "locked", 300}, {true, "60", "locked", 60},
      {false, "120", "off", 300},        {false, "\"x\"", "off", 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state + " " + c.storedDelay.value_or("-"));
    settings_.setAppLockEnabled(c.enabled);
    database_.pool()->write([&](Database& db) {
      db.execute("DELETE FROM setting WHERE key = 'appLockDelay'");
      if (c.storedDelay) db.execute("INSERT INTO setting(key, value) VALUES('appLockDelay', ?)", {*c.storedDelay});
    });
    auto lock = makeLock();
    EXPECT_EQ(stateOf(*lock), c.state);
    EXPECT_EQ(lock->delay(), c.delay);
    EXPECT_EQ(lock->generation(), 0);
    EXPECT_EQ(timerOf(*lock), "none");
    EXPECT_FALSE(lock->notice());
    EXPECT_EQ(clock_->pendingCount(), 0u) << "nothing starts at construction";
  }
}

// (state, event) -> (state, handlers run, generation, timer, notice, result).
// Handlers record the lock state they saw.
TEST_F(AppLockTest, StateTable) {
  struct Case {
    std::string name;
    std::string start;
    std::function<void(AppLockTest&, AppLock&, std::string& result)> event;
    std::string state;
    std::vector<std::string> handlers;
    std::int64_t generation;
    std::string timer;
    std::optional<std::string> notice = std::nullopt;
    std::string result = "";
    bool canAuthenticate = true;
  };
  using Event = VaultLifecycleEvent;
  auto send = [](Event event) { return [event](AppLockTest& t, AppLock&, std::string&) { t.lifecycle_.send(event); }; };
  auto lockNow = [](AppLockTest&, AppLock& lock, std::string&) { lock.lockNow(); };
  auto unlockWith = [](Outcome outcome) {
    return [outcome](AppLockTest& t, AppLock& lock, std::string& result) {
      lock.unlock([&result](bool unlocked) { result = unlocked ? "true" : "false"; });
      t.auth_->answer(outcome);
    };
  };
  auto enableWith = [](bool wanted, std::optional<Outcome> outcome) {
    return [wanted, outcome](AppLockTest& t, AppLock& lock, std::string& result) {
      lock.setEnabled(wanted, [&result](AppLockToggleResult r) { result = nameOf(r); });
      if (outcome) t.auth_->answer(*outcome);
      EXPECT_FALSE(t.auth_->isPrompting());
    };
  };
  const std::string will = "willLock sees unlocked";
  const std::string did = "didLock sees locked";
  const std::string unlocked = "didUnlock sees unlocked";
  const std::vector<Case> cases = {
      {"lock now while off", "off", lockNow, "off", {}, 0, "none"},
      {"lock now while unlocked", "unlocked", lockNow, "locked", {will, did}, 1, "none"},
      {"lock now while locked", "locked", lockNow, "locked", {}, 1, "none"},
      {"device locked while unlocked", "unlocked", send(Event::deviceLocked), "locked", {will, did}, 1, "none"},
      {"device locked while off", "off", send(Event::deviceLocked), "off", {}, 0, "none"},
      {"resigned while unlocked", "unlocked", send(Event::appResigned), "unlocked", {}, 0, "countdown"},
      {"resigned while off", "off", send(Event::appResigned), "off", {}, 0, "none"},
      {"resigned while locked", "locked", send(Event::appResigned), "locked", {}, 0, "none"},
      {"became active while unlocked", "unlocked", send(Event::appBecameActive), "unlocked", {}, 0, "idle watch"},
      {"became active while off", "off", send(Event::appBecameActive), "off", {}, 0, "none"},
      {"unlock succeeded",
       "locked",
       unlockWith(Outcome::succeeded),
       "unlocked",
       {unlocked},
       0,
       "idle watch",
       std::nullopt,
       "true"},
      {"unlock cancelled", "locked", unlockWith(Outcome::cancelled), "locked", {}, 0, "none", std::nullopt, "false"},
      {"unlock failed", "locked", unlockWith(Outcome::failed), "locked", {}, 0, "none", AppLock::failedNotice, "false"},
      {"unlock unavailable",
       "locked",
       unlockWith(Outcome::unavailable),
       "locked",
       {},
       0,
       "none",
       AppLock::unavailableNotice,
       "false"},
      {"turn on, authenticated",
       "off",
       enableWith(true, Outcome::succeeded),
       "unlocked",
       {"enabled true"},
       0,
       "idle watch",
       std::nullopt,
       "enabled"},
      {"turn on, cancelled",
       "off",
       enableWith(true, Outcome::cancelled),
       "off",
       {},
       0,
       "none",
       std::nullopt,
       "cancelled"},
      {"turn on, failed", "off", enableWith(true, Outcome::failed), "off", {}, 0, "none", std::nullopt, "failed"},
      {"turn on, cannot authenticate",
       "off",
       enableWith(true, std::nullopt),
       "off",
       {},
       0,
       "none",
       std::nullopt,
       "unavailable",
       false},
      {"turn on while on",
       "unlocked",
       enableWith(true, std::nullopt),
       "unlocked",
       {},
       0,
       "idle watch",
       std::nullopt,
       "enabled"},
      {"turn off, authenticated",
       "unlocked",
       enableWith(false, Outcome::succeeded),
       "off",
       {"enabled false"},
       0,
       "none",
       std::nullopt,
       "disabled"},
      {"turn off while locked, authenticated",
       "locked",
       enableWith(false, Outcome::succeeded),
       "off",
       {"enabled false"},
       0,
       "none",
       std::nullopt,
       "disabled"},
      {"turn off, unavailable",
       "unlocked",
       enableWith(false, Outcome::unavailable),
       "unlocked",
       {},
       0,
       "idle watch",
       std::nullopt,
       "unavailable"},
      {"turn off, cannot authenticate",
       "unlocked",
       enableWith(false, std::nullopt),
       "off",
       {"enabled false"},
       0,
       "none",
       std::nullopt,
       "disabled",
       false},
      // Anyone at the lock screen could otherwise switch the lock off.
      {"turn off while locked, cannot authenticate",
       "locked",
       enableWith(false, std::nullopt),
       "locked",
       {},
       0,
       "none",
       std::nullopt,
       "unavailable",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto lock = lockIn(c.start);
    auth_->available = c.canAuthenticate;
    advance(0s);  // let a restarted idle watch take its first measurement
    const std::int64_t generation = lock->generation();
    std::vector<std::string> ran;
    auto seen = [&](const std::string& name) { return name + " sees " + stateOf(*lock); };
    lock->onWillLock([&] { ran.push_back(seen("willLock")); });
    lock->onDidLock([&] { ran.push_back(seen("didLock")); });
    lock->onDidUnlock([&] { ran.push_back(seen("didUnlock")); });
    lock->onEnabledChange([&](bool value) { ran.push_back(value ? "enabled true" : "enabled false"); });

    std::string result;
    c.event(*this, *lock, result);
    EXPECT_EQ(stateOf(*lock), c.state);
    EXPECT_EQ(ran, c.handlers);
    EXPECT_EQ(lock->generation() - generation, c.generation);
    EXPECT_EQ(timerOf(*lock), c.timer);
    EXPECT_EQ(lock->notice(), c.notice);
    EXPECT_EQ(result, c.result);
    EXPECT_FALSE(lock->isAuthenticating());
    EXPECT_EQ(settings_.appLockEnabled(), lock->isEnabled()) << "the setting mirrors the state";
  }
}

TEST_F(AppLockTest, IdleWatchLocksWhenIdleReachesTheDelayAndInputPostponesIt) {
  auto lock = lockIn("unlocked");
  advance(200s);
  input();
  advance(299s);
  EXPECT_FALSE(lock->isLocked()) << "past 300 s after start, but only 299 s after the input";
  advance(1s);
  EXPECT_TRUE(lock->isLocked()) << "300 s after the input";
  EXPECT_EQ(timerOf(*lock), "none");
  // Measured once on unlocking, once at 300 s (100 s idle) and once at 500 s.
  EXPECT_EQ(idleReads_, 3) << "the watch sleeps whole remainders and never polls";
}

TEST_F(AppLockTest, ZeroDelayRunsNoIdleWatchAndLocksOnResign) {
  settings_.setAppLockDelay(0);
  auto lock = lockIn("unlocked");
  advance(3600s);
  EXPECT_FALSE(lock->isLocked());
  EXPECT_EQ(timerOf(*lock), "none");
  lifecycle_.send(VaultLifecycleEvent::appResigned);
  EXPECT_TRUE(lock->isLocked());
}

TEST_F(AppLockTest, InactivityCountdownIgnoresInputAndStopsWhenActiveAgain) {
  auto lock = lockIn("unlocked");
  active_ = false;
  lifecycle_.send(VaultLifecycleEvent::appResigned);
  advance(250s);
  input();  // the user works in another application
  advance(49s);
  EXPECT_FALSE(lock->isLocked());
  advance(1s);
  EXPECT_TRUE(lock->isLocked()) << "inactive for the whole delay";

  auto second = lockIn("unlocked");
  lifecycle_.send(VaultLifecycleEvent::appResigned);
  advance(299s);
  input();
  active_ = true;
  lifecycle_.send(VaultLifecycleEvent::appBecameActive);
  EXPECT_EQ(timerOf(*second), "idle watch");
  advance(299s);
  EXPECT_FALSE(second->isLocked()) << "the countdown stopped; the idle watch counts from the input";
  advance(1s);
  EXPECT_TRUE(second->isLocked());
}

TEST_F(AppLockTest, APromptOvertakenByALockEndsCancelled) {
  struct Case {
    std::string name;
    Outcome systemAnswer;
  };
  for (const Case& c : std::vector<Case>{{"system says cancelled", Outcome::cancelled},
                                         {"system says succeeded", Outcome::succeeded},
                                         {"system says failed", Outcome::failed}}) {
    SCOPED_TRACE(c.name);
    auto lock = lockIn("locked");
    auth_->answerOnCancel = c.systemAnswer;
    std::optional<bool> unlocked;
    lock->unlock([&](bool value) { unlocked = value; });
    EXPECT_TRUE(lock->isAuthenticating());
    lifecycle_.send(VaultLifecycleEvent::deviceLocked);
    EXPECT_EQ(auth_->cancels, 1);
    EXPECT_EQ(unlocked, false);
    EXPECT_TRUE(lock->isLocked());
    EXPECT_FALSE(lock->notice());
    EXPECT_EQ(lock->generation(), 1);
    EXPECT_FALSE(lock->isAuthenticating());
  }

  // A late answer after the lock was overtaken and the prompt left open.
  auto lock = lockIn("unlocked");
  std::optional<AppLockToggleResult> result;
  lock->setEnabled(false, [&](AppLockToggleResult r) { result = r; });
  auth_->answerOnCancel = Outcome::succeeded;
  lock->lockNow();
  EXPECT_EQ(result, AppLockToggleResult::cancelled);
  EXPECT_TRUE(lock->isEnabled());
  EXPECT_TRUE(lock->isLocked());
}

TEST_F(AppLockTest, PromptsOnlyWhenAskedAndAtMostOncePerActivation) {
  auto lock = lockIn("locked");
  std::optional<bool> first;
  lock->unlock([&](bool value) { first = value; });
  std::optional<bool> second;
  lock->unlock([&](bool value) { second = value; });
  EXPECT_EQ(second, false) << "a prompt is already open";
  EXPECT_EQ(auth_->reasons, std::vector<std::string>{AppLock::unlockReason});
  auth_->answer(Outcome::cancelled);
  EXPECT_EQ(first, false);

  auth_->reasons.clear();
  lifecycle_.send(VaultLifecycleEvent::appBecameActive);
  EXPECT_TRUE(auth_->reasons.empty()) << "the automatic prompt starts on the next turn of the main loop";
  advance(0s);
  EXPECT_EQ(auth_->reasons.size(), 1u);
  auth_->answer(Outcome::cancelled);
  lock->promptIfNeeded();
  EXPECT_EQ(auth_->reasons.size(), 1u) << "a dismissed automatic prompt is not repeated";
  lifecycle_.send(VaultLifecycleEvent::appBecameActive);
  advance(0s);
  EXPECT_EQ(auth_->reasons.size(), 2u) << "the next activation prompts again";
  auth_->answer(Outcome::cancelled);

  active_ = false;
  lifecycle_.send(VaultLifecycleEvent::appBecameActive);
  advance(0s);
  EXPECT_EQ(auth_->reasons.size(), 2u) << "no prompt while another application is in front";

  auto open = lockIn("unlocked");
  auth_->reasons.clear();
  std::optional<bool> result;
  open->unlock([&](bool value) { result = value; });
  EXPECT_EQ(result, false);
  open->promptIfNeeded();
  EXPECT_TRUE(auth_->reasons.empty());
}

TEST_F(AppLockTest, ResignWhilePromptingStartsNoCountdown) {
  auto lock = lockIn("unlocked");
  lock->setEnabled(false);
  ASSERT_TRUE(auth_->isPrompting());
  lifecycle_.send(VaultLifecycleEvent::appResigned);
  EXPECT_NE(timerOf(*lock), "countdown");
  std::optional<AppLockToggleResult> again;
  lock->setEnabled(false, [&](AppLockToggleResult r) { again = r; });
  EXPECT_EQ(again, AppLockToggleResult::enabled) << "no second prompt while one is open";
  auth_->answer(Outcome::cancelled);
}

TEST_F(AppLockTest, SetDelayAcceptsOnlyTheOfferedValues) {
  auto lock = lockIn("unlocked");
  std::vector<AppLock::Property> heard;
  lock->observe([&](AppLock::Property property) { heard.push_back(property); });
  lock->setDelay(120);
  EXPECT_EQ(lock->delay(), 300);
  EXPECT_EQ(settings_.appLockDelay(), 300);
  EXPECT_TRUE(heard.empty());
  lock->setDelay(300);
  EXPECT_TRUE(heard.empty()) << "an unchanged value is not announced";

  lock->setDelay(60);
  EXPECT_EQ(settings_.appLockDelay(), 60);
  EXPECT_EQ(heard, std::vector<AppLock::Property>{AppLock::Property::delay});
  advance(60s);
  EXPECT_TRUE(lock->isLocked()) << "the idle watch restarted with the new delay";
}

TEST_F(AppLockTest, HandlerTokensCountAcrossListsAndOnlyDidLockHandlersAreRemoved) {
  auto lock = lockIn("unlocked");
  std::vector<std::string> ran;
  const auto a = lock->onWillLock([&] { ran.push_back("will"); });
  const auto b = lock->onDidLock([&] { ran.push_back("did 1"); });
  const auto c = lock->onDidUnlock([&] { ran.push_back("unlocked"); });
  const auto d = lock->onEnabledChange([&](bool) { ran.push_back("enabled"); });
  const auto e = lock->onDidLock([&] { ran.push_back("did 2"); });
  EXPECT_EQ((std::vector<std::int64_t>{a.id, b.id, c.id, d.id, e.id}), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  for (const auto& token : {a, c, d, AppLock::HandlerToken{99}}) lock->removeHandler(token);
  lock->removeHandler(b);
  lock->lockNow();
  EXPECT_EQ(ran, (std::vector<std::string>{"will", "did 2"}));
}

TEST_F(AppLockTest, AThrowingHandlerDoesNotStopTheLock) {
  auto lock = lockIn("unlocked");
  bool later = false;
  lock->onWillLock([] { throw std::runtime_error("window gone"); });
  lock->onDidLock([&] { later = true; });
  lock->lockNow();
  EXPECT_TRUE(lock->isLocked());
  EXPECT_TRUE(later);
}

TEST_F(AppLockTest, EventsAndTimersOfAGoneLockAreDropped) {
  auto lock = lockIn("unlocked");
  lifecycle_.send(VaultLifecycleEvent::appResigned);
  ASSERT_TRUE(lifecycle_.isObserved());
  lock.reset();
  EXPECT_FALSE(lifecycle_.isObserved()) << "the subscription ends with the lock";
  lifecycle_.send(VaultLifecycleEvent::deviceLocked);
  advance(3600s);

  auto prompting = lockIn("locked");
  prompting->unlock();
  prompting.reset();
  auth_ = nullptr;  // the authenticator went with the lock
}

TEST_F(AppLockTest, LockScreenFollowsTheLockAndPromptsOnceForAllWindows) {
  auto lock = lockIn("locked");
  const AppLockScreenModel first(lock);
  const AppLockScreenModel second(lock);
  const AppLockScreenContent idle{"Ravo Notes", "Ravo Notes is locked", "Use your login password to open your notes.",
                                  std::nullopt, true};
  EXPECT_EQ(first.content(), idle);

  first.shown();
  second.shown();
  EXPECT_EQ(auth_->reasons.size(), 1u) << "only the first screen shown prompts";
  EXPECT_FALSE(first.content().unlockEnabled);
  second.unlockClicked();
  EXPECT_EQ(auth_->reasons.size(), 1u) << "the button does nothing while a prompt is open";
  auth_->answer(Outcome::failed);
  AppLockScreenContent failed = idle;
  failed.notice = AppLock::failedNotice;
  EXPECT_EQ(second.content(), failed);

  first.unlockClicked();
  auth_->answer(Outcome::succeeded);
  EXPECT_FALSE(lock->isLocked());
  EXPECT_EQ(first.content(), idle) << "the notice is cleared by the unlock";
}

}  // namespace
}  // namespace ravo
