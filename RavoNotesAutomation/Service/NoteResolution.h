#pragma once
// Resolving selectors to notes and the scope checks that read the library.
// Every function runs inside the caller's read or write and throws
// AutomationError (database errors mapped as read errors).
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesAutomation/Service/NoteScope.h"
#include "RavoNotesAutomation/Service/NoteSelector.h"
#include "RavoNotesCore/Database/Note.h"

namespace ravo {

class Database;

// The selected note: by id (not deleted; trashed and archived included; an
// exact id, an imported Bear id, then both without regard to case), or by
// title among active notes (the most recently modified, then the smallest
// id). Fails with note_not_found or out_of_scope.
[[nodiscard]] Note resolveNote(const NoteSelector& selector, const NoteScope& scope, Database& db);

// Refuses a locked note (note_locked) or, after that, a read-only one
// (read_only).
void ensureWritable(const Note& note);

// True for an inactive scope; else whether the note satisfies the scope.
[[nodiscard]] bool includesNote(const NoteScope& scope, std::string_view noteId, Database& db);
// The names of a list whose keys name no tag of the library, in list order.
[[nodiscard]] std::vector<std::string> unknownTagNames(const std::vector<std::string>& names,
                                                       const std::vector<std::string>& keys, Database& db);
// Refuses (out_of_scope) a tag that has a tag below it that no in-scope
// note carries. Nothing for an inactive scope.
void checkTagUsedOnlyInScope(const NoteScope& scope, std::string_view key, std::string_view displayPath, Database& db);

}  // namespace ravo
