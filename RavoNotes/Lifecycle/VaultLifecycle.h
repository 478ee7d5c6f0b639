#pragma once
// What the application and the desktop tell the parts that lock themselves
// (the application lock, the notes vault): the application stopped or started
// being the active one, or the computer is about to be out of the owner's
// hands (sleep, screen lock, screen saver, session switched away).
//
// Each subscriber gets its own observation; dropping it ends the deliveries.
// Handlers run on the main loop.
#include <functional>
#include <memory>

namespace ravo {

enum class VaultLifecycleEvent { appResigned, appBecameActive, deviceLocked };

// A live subscription. Destroying it removes every watch it set up; no event
// reaches its handler afterwards.
class VaultLifecycleObservation {
 public:
  virtual ~VaultLifecycleObservation() = default;
};

class VaultLifecycleSource {
 public:
  using Handler = std::function<void(VaultLifecycleEvent)>;
  virtual ~VaultLifecycleSource() = default;
  // Calls `handler` on the main loop for every event until the returned
  // observation is dropped. Never fails; a source that cannot watch the
  // desktop simply delivers nothing.
  [[nodiscard]] virtual std::unique_ptr<VaultLifecycleObservation> observe(Handler handler) = 0;
};

// A source that never delivers: for programs and tests without a desktop.
class InertVaultLifecycleSource final : public VaultLifecycleSource {
 public:
  std::unique_ptr<VaultLifecycleObservation> observe(Handler) override {
    return std::make_unique<VaultLifecycleObservation>();
  }
};

}  // namespace ravo
