#include "RavoNotes/Shell/AppAutomationHandler.h"

#include <future>
#include <stdexcept>

#include "RavoNotes/AppEnvironment/AppEnvironment.h"
#include "RavoNotesCore/Database/Executor.h"

namespace ravo::app {
namespace {

AppSocketResponse failure(std::int64_t id, ErrorCode code, std::string message) {
  return AppSocketResponse{id, std::nullopt, AppSocketError(code, std::move(message))};
}

AppSocketResponse unavailable(std::int64_t id) {
  return failure(id, ErrorCode::appUnavailable, "Ravo Notes is still starting; try again");
}

}  // namespace

AppAutomationHandler::AppAutomationHandler(Inputs inputs) : inputs_(std::move(inputs)) {
  if (!inputs_.environment) throw std::invalid_argument("AppAutomationHandler needs the environment");
}

AppSocketResponse AppAutomationHandler::handle(const AppSocketRequest& request) const {
  if (request.method == "open") return open(request);
  if (request.method == "getSelection") {
    std::optional<SelectionResult> selection = inputs_.selection ? inputs_.selection() : std::nullopt;
    return AppSocketResponse{request.id, selection.value_or(SelectionResult{}), std::nullopt};
  }
  return failure(request.id, ErrorCode::usage, "Unknown request: " + request.method);
}

AppSocketResponse AppAutomationHandler::open(const AppSocketRequest& request) const {
  if (!request.params) return failure(request.id, ErrorCode::usage, "The open request names no note");
  const OpenParams& params = *request.params;
  inputs_.environment->flushAllSessions();
  const std::optional<Note> note = inputs_.environment->store().note(params.noteId);
  if (!note) return failure(request.id, ErrorCode::noteNotFound, "Note not found: " + params.noteId);
  const bool asksSelection = params.selectionText || params.selectionOffset || params.selectionLength;
  if (note->isLocked && asksSelection) {
    return failure(request.id, ErrorCode::noteLocked, "Note is locked: " + params.noteId);
  }
  if (inputs_.environment->appLock().isLocked()) return unavailable(request.id);
  if (!inputs_.openNote || !inputs_.openNote(OpenNoteRequest{params, true})) return unavailable(request.id);
  return AppSocketResponse{request.id, SelectionResult{}, std::nullopt};
}

MainLoopRequestHandler::MainLoopRequestHandler(std::shared_ptr<Executor> mainLoop,
                                               std::weak_ptr<const AppAutomationHandler> target,
                                               std::chrono::milliseconds wait)
    : mainLoop_(std::move(mainLoop)), target_(std::move(target)), wait_(wait) {}

AppSocketResponse MainLoopRequestHandler::handle(const AppSocketRequest& request) {
  auto answer = std::make_shared<std::promise<AppSocketResponse>>();
  std::future<AppSocketResponse> future = answer->get_future();
  mainLoop_->execute([answer, target = target_, request] {
    try {
      const std::shared_ptr<const AppAutomationHandler> handler = target.lock();
      answer->set_value(handler ? handler->handle(request) : unavailable(request.id));
    } catch (const std::exception& error) {
      answer->set_value(failure(request.id, ErrorCode::internal, error.what()));
    }
  });
  if (future.wait_for(wait_) != std::future_status::ready) return unavailable(request.id);
  return future.get();
}

}  // namespace ravo::app
