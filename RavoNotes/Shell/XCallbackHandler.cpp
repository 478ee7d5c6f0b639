#include "RavoNotes/Shell/XCallbackHandler.h"

#include <stdexcept>

#include "RavoNotes/AppEnvironment/AppEnvironment.h"
#include "RavoNotesAutomation/Service/AutomationLibrary.h"
#include "RavoNotesAutomation/Service/StoreNoteWriter.h"
#include "RavoNotesCore/Support/Log.h"

namespace ravo::app {

XCallbackHandler::XCallbackHandler(Inputs inputs) : inputs_(std::move(inputs)) {
  if (!inputs_.environment || !inputs_.opener) throw std::invalid_argument("XCallbackHandler needs its inputs");
  auto none = [] { return std::optional<std::string>(); };
  if (!inputs_.selectedNoteId) inputs_.selectedNoteId = none;
  if (!inputs_.clipboard) inputs_.clipboard = none;
}

XCallbackAnswer XCallbackHandler::handle(const std::string& url) const {
  const std::shared_ptr<AppEnvironment>& environment = inputs_.environment;
  const bool locked = environment->appLock().isLocked();
  if (locked) log::Logger("app").notice("x-callback: refused a URL while the app is locked");
  // The store lives as long as the environment; the writer keeps both.
  std::shared_ptr<const NoteStore> store(environment, &environment->store());
  XCallbackIntake intake{
      .makeExecutor =
          [&] {
            // The action sees every note's latest text.
            environment->flushAllSessions();
            AutomationLibrary library{environment->paths(), environment->database(),
                                      std::make_shared<StoreNoteWriter>(store)};
            return XCallbackExecutor(std::move(library), inputs_.context, inputs_.selectedNoteId, inputs_.clipboard);
          },
      .show =
          [&](const XCallbackUIIntent& intent) {
            if (inputs_.route && !std::holds_alternative<xcallbackUI::None>(intent)) inputs_.route(intent);
          },
      .opener = inputs_.opener.get(),
      .database = environment->database(),
      .now = inputs_.context.now,
  };
  XCallbackAnswer answer = intake.handle(url, locked);
  if (answer.outcome.failure) {
    log::Logger("app").notice("x-callback: request failed (code " + std::to_string(answer.outcome.failure->code) + ")");
  }
  return answer;
}

}  // namespace ravo::app
