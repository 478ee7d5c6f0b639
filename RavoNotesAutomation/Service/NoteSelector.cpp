#include "RavoNotesAutomation/Service/NoteSelector.h"

#include "RavoNotesAutomation/Common/AutomationError.h"

namespace ravo {

NoteSelector NoteSelector::fromArguments(const std::optional<std::string>& id,
                                         const std::optional<std::string>& title) {
  if (id && title) throw AutomationError(ErrorCode::usage, "Provide note ID or title, not both");
  if (id) return byId(*id);
  if (title) return byTitle(*title);
  throw AutomationError(ErrorCode::usage, "Note ID or title is required");
}

}  // namespace ravo
