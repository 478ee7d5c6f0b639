#pragma once
// Single-attempt writes of one note's tags, pins and location, and tag
// renames and deletions across the library, through the service.
#include <functional>
#include <string>
#include <vector>

#include "RavoNotesAutomation/Service/AutomationService.h"
#include "RavoNotesCore/Model/SettingValues.h"

namespace ravo {

// Runs the store operation that adds or removes the validated tag paths on
// the note, inside a write guarded by `guard` (null without a scope).
using TagOperation = std::function<void(const std::vector<std::string>& paths, const std::string& noteId,
                                        TagPosition position, const WriteGuard& guard)>;
// Runs the store operation that moves the note.
using MoveOperation = std::function<void(const std::string& noteId, const WriteGuard& guard)>;

// Adds or removes tags on one note. Throws usage for an empty list or a bad
// name, note_locked / read_only, and the operation's errors.
MutationResult updateTags(AutomationService& service, const NoteSelector& selector,
                          const std::vector<std::string>& names, const TagOperation& operation);

// Pins (or unpins) the note in All Notes ("global") and within tags.
MutationResult updatePins(AutomationService& service, NoteWriter& writer, const NoteSelector& selector,
                          const std::vector<std::string>& targets, bool pinned);

// Moves the note to `target` with the operation; nothing is written when it
// is there already. Read-only notes may be moved, locked ones not.
MutationResult moveNote(AutomationService& service, const NoteSelector& selector, NoteLocation target,
                        const MoveOperation& operation);

// Renames a tag across the library; the number of notes whose text changed
// (0 when the tag does not exist).
std::int64_t renameTag(AutomationService& service, NoteWriter& writer, const std::string& source,
                       const std::string& target, bool force);
std::int64_t deleteTag(AutomationService& service, NoteWriter& writer, const std::string& name);

}  // namespace ravo
