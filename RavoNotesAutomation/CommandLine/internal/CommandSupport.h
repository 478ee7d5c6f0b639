#pragma once
// Small steps the reading command bodies share.
#include <optional>
#include <string>

#include "RavoNotesAutomation/CommandLine/CommandRun.h"
#include "RavoNotesAutomation/Service/NoteRecord.h"
#include "RavoNotesAutomation/Service/NoteSelector.h"

namespace ravo::command_detail {

// The note named by the first positional argument or --title (exactly one).
[[nodiscard]] NoteSelector requiredSelector(const ParsedCommand& command);
// None when neither is given (the command covers the whole library).
[[nodiscard]] std::optional<NoteSelector> optionalSelector(const ParsedCommand& command);
// note_locked "Note is locked: <id>".
[[nodiscard]] AutomationError lockedError(const std::string& noteId);
// Whether the attachment store locates a note's attachment file.
[[nodiscard]] NoteRecord::AttachmentExists attachmentExists(const AutomationLibrary& library);
// The written form of a tag path ("#parent/child", "#two words#"), or "#" and
// the path when it cannot be written as one tag.
[[nodiscard]] std::string tagText(const std::string& path);

}  // namespace ravo::command_detail
