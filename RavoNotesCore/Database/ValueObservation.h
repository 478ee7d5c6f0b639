#pragma once
// Observing a value fetched from a database.
//
// A ValueObservation fetches its value in one read of the pool, then fetches
// it again after every committed write of this process (through the same
// pool) that changed a table the last fetch read, and, when given a
// ChangeNotifier, after every delivery of the cross-process notification.
// Each new value goes to onChange through the executor; with
// removeDuplicates(), a value equal to the last one fetched is dropped. A
// failed fetch goes to onError through the executor and the observation goes
// on.
//
// Re-fetches run, one at a time per observation, on the thread that committed
// (or on the notifier's delivery thread), so values reach the executor in the
// order of the states they read and a test sees them as soon as its write
// returns. An observation whose fetch is slow should fetch elsewhere with
// fetchingOn(): the writer then never waits for it, and commits that arrive
// while a fetch is pending merge into that one fetch.
//
//   auto token = ValueObservation<int64_t>([](Database& db) {
//       return db.fetchValue<int64_t>("SELECT count(*) FROM note").value_or(0);
//     }).removeDuplicates()
//       .start(pool, mainExecutor, [](int64_t count) { ... }, [](std::exception_ptr) { ... });
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "RavoNotesCore/Database/ChangeNotifier.h"
#include "RavoNotesCore/Database/DatabasePool.h"
#include "RavoNotesCore/Database/Executor.h"
#include "RavoNotesCore/Database/ObservationToken.h"

namespace ravo {

enum class FirstValueDelivery {
  immediate,  // fetched and handed to onChange on the calling thread before start() returns
  scheduled,  // fetched at once, handed over through the executor
};

template <class Value>
class ValueObservation {
 public:
  using Fetch = std::function<Value(Database&)>;
  using Equal = std::function<bool(const Value&, const Value&)>;
  using OnChange = std::function<void(const Value&)>;
  using OnError = std::function<void(std::exception_ptr)>;

  explicit ValueObservation(Fetch fetch) : fetch_(std::move(fetch)) {}

  ValueObservation& removeDuplicates() {
    equal_ = [](const Value& a, const Value& b) { return a == b; };
    return *this;
  }
  ValueObservation& removeDuplicates(Equal equal) {
    equal_ = std::move(equal);
    return *this;
  }
  // Runs re-fetches (not the first fetch) through this executor instead of on
  // the committing thread. It must outlive the returned token.
  ValueObservation& fetchingOn(std::shared_ptr<Executor> executor) {
    fetchExecutor_ = std::move(executor);
    return *this;
  }
  // Also fetch again after each delivery of this notifier's channel.
  ValueObservation& refreshingOn(const ChangeNotifier& notifier) {
    notifier_ = notifier;
    return *this;
  }

  // Starts observing. The executor must outlive the returned token; values
  // that were scheduled before the token was cancelled are dropped.
  [[nodiscard]] ObservationToken start(const std::shared_ptr<DatabasePool>& pool, std::shared_ptr<Executor> executor,
                                       OnChange onChange, OnError onError,
                                       FirstValueDelivery first = FirstValueDelivery::immediate) const {
    auto state = std::make_shared<State>();
    state->selfReference = state;
    state->fetch = fetch_;
    state->equal = equal_;
    state->pool = pool;
    state->executor = std::move(executor);
    state->onChange = std::move(onChange);
    state->onError = std::move(onError);
    state->fetchExecutor = fetchExecutor_;

    std::weak_ptr<State> weak = state;
    state->observerID = pool->addCommitObserver([weak](const std::set<std::string>& changes) {
      if (auto strong = weak.lock()) {
        if (strong->concerns(changes)) strong->scheduleRefresh();
      }
    });
    if (notifier_) {
      state->notifierToken = notifier_->observe([weak] {
        if (auto strong = weak.lock()) strong->scheduleRefresh();
      });
    }
    state->refresh(first == FirstValueDelivery::immediate);
    return ObservationToken([state] { state->stop(); });
  }

 private:
  struct State {
    Fetch fetch;
    Equal equal;
    std::weak_ptr<DatabasePool> pool;
    std::shared_ptr<Executor> executor;
    OnChange onChange;
    OnError onError;
    std::shared_ptr<Executor> fetchExecutor;
    std::uint64_t observerID = 0;
    ObservationToken notifierToken;
    std::atomic<bool> active{true};
    std::atomic<bool> refreshPending{false};

    std::mutex fetchMutex;  // one fetch at a time; guards `last`
    std::optional<Value> last;
    // The tables the last fetch read. A mutex of its own, so that a writer
    // asking whether a commit concerns this observation never waits for a
    // running fetch.
    std::mutex regionMutex;
    std::set<std::string> region;
    bool regionKnown = false;

    bool concerns(const std::set<std::string>& changes) {
      std::lock_guard lock(regionMutex);
      if (!regionKnown) return true;
      for (const auto& table : changes) {
        if (region.count(table)) return true;
      }
      return false;
    }

    void scheduleRefresh() {
      if (!fetchExecutor) {
        refresh(false);
        return;
      }
      if (refreshPending.exchange(true)) return;  // the pending fetch will see this change too
      std::weak_ptr<State> weak = selfReference;
      fetchExecutor->execute([weak] {
        if (auto strong = weak.lock()) {
          strong->refreshPending = false;
          strong->refresh(false);
        }
      });
    }

    void refresh(bool deliverInline) {
      std::lock_guard lock(fetchMutex);
      if (!active) return;
      auto strongPool = pool.lock();
      if (!strongPool) return;
      std::set<std::string> newRegion;
      std::shared_ptr<Value> value;
      std::exception_ptr error;
      try {
        strongPool->readTracking([&](Database& db) { value = std::make_shared<Value>(fetch(db)); }, newRegion);
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard regionLock(regionMutex);
        regionKnown = !error && !newRegion.empty();
        region = std::move(newRegion);
      }
      if (error) {
        deliver(deliverInline, [this, error] {
          if (active && onError) onError(error);
        });
        return;
      }
      if (equal && last && equal(*last, *value)) return;
      last = *value;
      deliver(deliverInline, [this, value] {
        if (active && onChange) onChange(*value);
      });
    }

    template <class Work>
    void deliver(bool inlineDelivery, Work work) {
      if (inlineDelivery) {
        work();
        return;
      }
      // The state outlives the scheduled work through this reference.
      auto self = selfReference.lock();
      if (!self) return;
      executor->execute([self, work] { work(); });
    }

    void stop() {
      active = false;
      if (auto strongPool = pool.lock()) strongPool->removeCommitObserver(observerID);
      notifierToken.cancel();
    }

    std::weak_ptr<State> selfReference;
  };

  Fetch fetch_;
  Equal equal_;
  std::optional<ChangeNotifier> notifier_;
  std::shared_ptr<Executor> fetchExecutor_;
};

}  // namespace ravo
