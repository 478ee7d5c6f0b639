#pragma once
// The application lock's owner check through polkit: the system's
// authentication agent asks for the login password of the person at the
// desk (CheckAuthorization of our own action, whose policy, installed with
// the application, says auth_self), and CancelCheckAuthorization ends an
// open prompt. No polkit service, no such action or no agent: unavailable.
// This is weaker than a hardware-backed check: whoever knows the login
// password passes.
//
// Threads: main loop only; answers arrive there.
#include <cstdint>
#include <memory>
#include <string>

#include "RavoNotes/AppLock/AppAuthenticator.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;

namespace ravo {

class PolkitAuthenticator final : public AppAuthenticator {
 public:
  // "<bundle identifier>.unlock"
  [[nodiscard]] static std::string actionFor(const std::string& bundleIdentifier);

  // The system bus; `actionId` is our action.
  explicit PolkitAuthenticator(std::string actionId);
  // A given bus (null: unavailable); for tests on a private bus.
  PolkitAuthenticator(GDBusConnection* bus, std::string actionId);
  ~PolkitAuthenticator() override;
  PolkitAuthenticator(const PolkitAuthenticator&) = delete;
  PolkitAuthenticator& operator=(const PolkitAuthenticator&) = delete;

  bool canAuthenticate() override;
  void authenticate(const std::string& reason, Completion done) override;
  void cancel() override;

 private:
  struct Pending;

  GDBusConnection* bus_ = nullptr;  // owned reference, or null
  std::string actionId_;
  std::shared_ptr<Pending> pending_;
  std::int64_t nextCheck_ = 0;
};

}  // namespace ravo
