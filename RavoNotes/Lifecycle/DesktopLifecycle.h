#pragma once
// The desktop's signals that the computer is about to leave the owner's
// hands, as lifecycle events (each one `deviceLocked`):
//   - logind's PrepareForSleep(true) on the system bus (suspend, hibernate);
//   - logind's Lock signal for this login session and the session turning
//     inactive (Active=false: switched to another user or a greeter);
//   - the screen saver's ActiveChanged(true) on the session bus, under both
//     the freedesktop and the GNOME names.
// Only signals sent by the owner of the well-known name are taken, so
// another program on the bus cannot fake them. A bus that cannot be reached
// is simply not watched.
//
// Whether the application is active comes from its windows, not from here.
//
// Threads: construct and observe on the main loop; events arrive there.
#include <memory>

#include "RavoNotes/Lifecycle/VaultLifecycle.h"

typedef struct _GDBusConnection GDBusConnection;

namespace ravo {

class DesktopLifecycleSource final : public VaultLifecycleSource {
 public:
  // The system and session buses of this user.
  DesktopLifecycleSource();
  // Given buses (either may be null: not watched); for tests on private buses.
  DesktopLifecycleSource(GDBusConnection* systemBus, GDBusConnection* sessionBus);
  ~DesktopLifecycleSource() override;
  DesktopLifecycleSource(const DesktopLifecycleSource&) = delete;
  DesktopLifecycleSource& operator=(const DesktopLifecycleSource&) = delete;

  [[nodiscard]] std::unique_ptr<VaultLifecycleObservation> observe(Handler handler) override;

 private:
  GDBusConnection* systemBus_ = nullptr;   // owned reference, or null
  GDBusConnection* sessionBus_ = nullptr;  // owned reference, or null
};

}  // namespace ravo
