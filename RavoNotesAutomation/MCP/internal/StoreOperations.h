#pragma once
// Tag and location changes of one note in the library's note store, for the
// MCP tools; the tool bodies reach the store only through these.
#include <chrono>
#include <string>
#include <vector>

#include "RavoNotesAutomation/Service/NoteWriter.h"

namespace ravo {
class StoreNoteWriter;
}

namespace ravo::mcptools::internal {

// Adds or removes tag paths on the note, keeping its modification date.
void addTagsInStore(const StoreNoteWriter& writer, const std::vector<std::string>& paths, const std::string& noteId,
                    bool atTop, std::chrono::system_clock::time_point now, const WriteGuard& guard);
void removeTagsInStore(const StoreNoteWriter& writer, const std::vector<std::string>& paths, const std::string& noteId,
                       std::chrono::system_clock::time_point now, const WriteGuard& guard);

enum class Move { archive, trash, restore };
void moveInStore(const StoreNoteWriter& writer, const std::string& noteId, Move move,
                 std::chrono::system_clock::time_point now, const WriteGuard& guard);

}  // namespace ravo::mcptools::internal
