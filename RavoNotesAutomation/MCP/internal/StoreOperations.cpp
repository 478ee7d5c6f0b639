#include "RavoNotesAutomation/MCP/internal/StoreOperations.h"

#include "RavoNotesAutomation/Service/StoreNoteWriter.h"
#include "RavoNotesCore/Store/NoteStore.h"

namespace ravo::mcptools::internal {

void addTagsInStore(const StoreNoteWriter& writer, const std::vector<std::string>& paths, const std::string& noteId,
                    bool atTop, std::chrono::system_clock::time_point now, const WriteGuard& guard) {
  writer.storeFor(guard).addTags(paths, {noteId}, atTop ? TagPosition::top : TagPosition::bottom, now, true);
}

void removeTagsInStore(const StoreNoteWriter& writer, const std::vector<std::string>& paths, const std::string& noteId,
                       std::chrono::system_clock::time_point now, const WriteGuard& guard) {
  writer.storeFor(guard).removeTags(paths, {noteId}, now, true);
}

void moveInStore(const StoreNoteWriter& writer, const std::string& noteId, Move move,
                 std::chrono::system_clock::time_point now, const WriteGuard& guard) {
  const NoteStore store = writer.storeFor(guard);
  switch (move) {
    case Move::archive:
      store.archive({noteId}, now);
      break;
    case Move::trash:
      store.trash({noteId}, now);
      break;
    case Move::restore:
      store.restore({noteId});
      break;
  }
}

}  // namespace ravo::mcptools::internal
