#pragma once
// The note store's own writes that the tag and move commands hand to the
// service. Kept apart so that no file sees both the store's and the settings'
// tag-position types.
#include <chrono>
#include <string>
#include <vector>

#include "RavoNotesAutomation/Service/NoteWriter.h"
#include "RavoNotesCore/Database/Note.h"

namespace ravo::command_detail {

// Adds or removes tags on one note, keeping its modification date. `atTop`
// places new tag lines at the top of the note. Throws AutomationError.
void changeTagsInStore(const NoteWriter& writer, const std::vector<std::string>& paths, const std::string& noteId,
                       bool adding, bool atTop, std::chrono::system_clock::time_point now, const WriteGuard& guard);
// Moves one note to the trash, the archive or back to the notes.
void moveInStore(const NoteWriter& writer, const std::string& noteId, NoteLocation target,
                 std::chrono::system_clock::time_point now, const WriteGuard& guard);

}  // namespace ravo::command_detail
