#pragma once
// Setting a note's edit journal aside when its edits cannot be replayed.
#include <filesystem>
#include <string_view>

namespace ravo::EditJournal {

// For "<noteId>.jsonl" and then "<noteId>.base" in the journal folder, renames
// each existing file to "<name>.unreplayed", or, when that name is taken, to
// "<name>.unreplayed.1", ".2" and so on (the first free one). Never replaces
// a file. Throws std::system_error from the first rename that fails; files
// not yet handled stay as they are.
void setAsideUnreplayed(std::string_view noteId, const std::filesystem::path& journalFolder);

}  // namespace ravo::EditJournal
