#pragma once
// The running application's answers to the command-line tool's socket
// requests ("open" a note, "getSelection"), and the bridge that lets the
// socket server's threads ask them of the main loop.
//
// Threads: AppAutomationHandler on the main loop only; MainLoopRequestHandler
// from any thread.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "RavoNotesAutomation/AppSocket/AppSocketServer.h"

namespace ravo {
class AppEnvironment;
class Executor;
}  // namespace ravo

namespace ravo::app {

// What an open request asks the windows to show.
struct OpenNoteRequest {
  OpenParams params;
  bool showWindow = true;
};

class AppAutomationHandler {
 public:
  struct Inputs {
    std::shared_ptr<AppEnvironment> environment;  // required
    // Shows the note; false when the application cannot show it now.
    std::function<bool(const OpenNoteRequest&)> openNote;
    // The selection of the editor automation treats as current; none
    // without such an editor.
    std::function<std::optional<SelectionResult>()> selection;
  };
  explicit AppAutomationHandler(Inputs inputs);

  // "open": writes every open note's pending edits; the note must exist ("note_not_found", "Note not found: <id>");
  // a selection in a locked note is refused ("note_locked", "Note is locked:
  // <id>"); while the application lock is on, or when the windows cannot
  // show it, "app_unavailable". "getSelection": the current editor's
  // selection, all fields absent without one. Anything else: "usage".
  [[nodiscard]] AppSocketResponse handle(const AppSocketRequest& request) const;

 private:
  AppSocketResponse open(const AppSocketRequest& request) const;
  Inputs inputs_;
};

// Hands each request to the main loop and waits for the answer, at most
// `wait`; answers "app_unavailable" when the application has gone or did
// not answer in time.
class MainLoopRequestHandler final : public AppRequestHandler {
 public:
  MainLoopRequestHandler(std::shared_ptr<Executor> mainLoop, std::weak_ptr<const AppAutomationHandler> target,
                         std::chrono::milliseconds wait);
  [[nodiscard]] AppSocketResponse handle(const AppSocketRequest& request) override;

 private:
  std::shared_ptr<Executor> mainLoop_;
  std::weak_ptr<const AppAutomationHandler> target_;
  std::chrono::milliseconds wait_;
};

}  // namespace ravo::app
