#include "RavoNotesAutomation/CommandLine/internal/CommandSupport.h"

#include "RavoNotesAutomation/Service/TagNaming.h"
#include "RavoNotesCore/Attachments/AttachmentStore.h"

namespace ravo::command_detail {

NoteSelector requiredSelector(const ParsedCommand& command) {
  return NoteSelector::fromArguments(command.positional(0), command.value("--title"));
}

std::optional<NoteSelector> optionalSelector(const ParsedCommand& command) {
  auto id = command.positional(0);
  auto title = command.value("--title");
  if (!id && !title) return std::nullopt;
  return NoteSelector::fromArguments(id, title);
}

AutomationError lockedError(const std::string& noteId) {
  return AutomationError(ErrorCode::noteLocked, "Note is locked: " + noteId);
}

NoteRecord::AttachmentExists attachmentExists(const AutomationLibrary& library) {
  auto store = std::make_shared<AttachmentStore>(library.paths, library.database);
  return [store](const std::string& filename, const std::string& noteId, Database& db) {
    return store->url(filename, noteId, db).has_value();
  };
}

std::string tagText(const std::string& path) {
  return service_detail::tokenOrFallback(path);
}

}  // namespace ravo::command_detail
