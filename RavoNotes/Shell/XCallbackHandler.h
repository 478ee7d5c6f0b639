#pragma once
// Handles one x-callback URL for the running application: refused while the
// application lock is on, otherwise (once it parsed, with every open note's
// pending edits written first) run against the application's own open
// library (no second connection), its user-interface step handed to the
// router, and answered through the URL's x-success or x-error target.
//
// Threads: main loop only. Holds the environment for its own life.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "RavoNotesAutomation/Service/AutomationContext.h"
#include "RavoNotesAutomation/XCallback/XCallbackIntake.h"
#include "RavoNotesAutomation/XCallback/XCallbackOutcome.h"

namespace ravo {
class AppEnvironment;
}

namespace ravo::app {

class XCallbackHandler {
 public:
  struct Inputs {
    std::shared_ptr<AppEnvironment> environment;  // required
    AutomationContext context;
    // Delivers a callback URL (the desktop's URL handler in the application).
    std::shared_ptr<CallbackOpener> opener;  // required
    // Carries out what an action asks of the windows (never called for
    // xcallbackUI::None); none: nothing is shown.
    std::function<void(const XCallbackUIIntent&)> route;
    // The note open in the key window, for actions on the selected note.
    XCallbackExecutor::TextSource selectedNoteId;
    XCallbackExecutor::TextSource clipboard;
  };

  explicit XCallbackHandler(Inputs inputs);

  // Handles the URL to its end; never throws.
  XCallbackAnswer handle(const std::string& url) const;

 private:
  Inputs inputs_;
};

}  // namespace ravo::app
