#include "RavoNotesAutomation/CommandLine/internal/StoreOperations.h"

#include "RavoNotesAutomation/Service/StoreNoteWriter.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Store/NoteStore.h"

namespace ravo::command_detail {
namespace {

const StoreNoteWriter& storeWriter(const NoteWriter& writer) {
  auto* store = dynamic_cast<const StoreNoteWriter*>(&writer);
  if (!store) throw AutomationError(ErrorCode::internal, "The library has no note store");
  return *store;
}

template <class Body>
void inStore(const NoteWriter& writer, const WriteGuard& guard, Body&& body) {
  const NoteStore store = storeWriter(writer).storeFor(guard);
  try {
    body(store);
  } catch (const StoreError& error) {
    throw fromStoreError(error);
  }
}

}  // namespace

void changeTagsInStore(const NoteWriter& writer, const std::vector<std::string>& paths, const std::string& noteId,
                       bool adding, bool atTop, std::chrono::system_clock::time_point now, const WriteGuard& guard) {
  inStore(writer, guard, [&](const NoteStore& store) {
    if (adding) {
      store.addTags(paths, {noteId}, atTop ? TagPosition::top : TagPosition::bottom, now, true);
    } else {
      store.removeTags(paths, {noteId}, now, true);
    }
  });
}

void moveInStore(const NoteWriter& writer, const std::string& noteId, NoteLocation target,
                 std::chrono::system_clock::time_point now, const WriteGuard& guard) {
  inStore(writer, guard, [&](const NoteStore& store) {
    switch (target) {
      case NoteLocation::trash:
        store.trash({noteId}, now);
        break;
      case NoteLocation::archive:
        store.archive({noteId}, now);
        break;
      case NoteLocation::notes:
        store.restore({noteId});
        break;
    }
  });
}

}  // namespace ravo::command_detail
