#pragma once
// The application environment the shell's tests run against: a temporary
// library, a main loop and a debounce scheduler that run only when the test
// says, no authenticator, an always active application, and a change channel
// of its own so parallel tests never hear each other.
#include <memory>
#include <string>

#include "RavoNotes/AppEnvironment/AppEnvironment.h"
#include "RavoNotesCore/Database/Executor.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Support/Clock.h"
#include "TestSupport/ManualDebounceScheduler.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::testing {

class ShellEnvironment {
 public:
  explicit ShellEnvironment(std::string channelPrefix) : channelPrefix_(std::move(channelPrefix)) {}

  std::shared_ptr<AppEnvironment> makeEnvironment() {
    AppEnvironment::Inputs in{AppPaths(folder_ / "Library")};
    in.createsLibraryFolder = true;
    in.mainLoop = std::make_shared<ManualExecutor>();
    in.scheduler = std::make_shared<ManualDebounceScheduler>();
    in.authenticator = std::make_unique<UnavailableAuthenticator>();
    in.lockLifecycle = &lifecycle_;
    in.idleSeconds = [] { return 0.0; };
    in.isAppActive = [] { return true; };
    in.notifierChannel = channelPrefix_ + "." + newTimeOrderedID(systemClock().now());
    return AppEnvironment::create(std::move(in));
  }

  TemporaryDirectory folder_;

 private:
  std::string channelPrefix_;
  InertVaultLifecycleSource lifecycle_;
};

}  // namespace ravo::testing
