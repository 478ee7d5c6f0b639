#include "RavoNotesAutomation/Service/StoreNoteWriter.h"

#include "RavoNotesAutomation/Service/InputLimits.h"
#include "RavoNotesAutomation/Service/TagNaming.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Store/TagRewrites.h"
#include "RavoNotesCore/Store/TemplateNotes.h"

namespace ravo {
namespace {

// Runs a store call, turning its refusals into automation errors; a revision
// conflict stays a StoreError so the write path can tell it apart.
template <class Body>
auto mappingStoreErrors(Body&& body) {
  try {
    return body();
  } catch (const StoreError& error) {
    if (error.kind == StoreError::Kind::revisionConflict) throw;
    throw fromStoreError(error);
  }
}

}  // namespace

AutomationError fromStoreError(const StoreError& error) {
  using Kind = StoreError::Kind;
  switch (error.kind) {
    case Kind::revisionConflict:
      return AutomationError(ErrorCode::busy, "The note kept changing; try again");
    case Kind::noteNotFound:
      return AutomationError(ErrorCode::noteNotFound, "Note not found: " + InputLimits::echoed(error.id));
    case Kind::noteLocked:
      return AutomationError(ErrorCode::noteLocked, "Note is locked: " + error.id);
    case Kind::tagNotFound:
      return AutomationError(ErrorCode::tagNotFound, "Tag not found: " + service_detail::tokenOrFallback(error.path));
    case Kind::noteNotTagged:
      return AutomationError(ErrorCode::tagNotFound,
                             "Note is not tagged " + service_detail::tokenOrFallback(error.path));
    case Kind::invalidTag:
      return AutomationError(ErrorCode::usage, "Invalid tag name: " + error.path);
    case Kind::tagNotRoot:
      return AutomationError(ErrorCode::usage, "Only root tags can be pinned in the sidebar: " + error.path);
    case Kind::tagIntoOwnSubtree:
      return AutomationError(ErrorCode::usage,
                             "A tag cannot be renamed into its own subtree: " + error.path + " -> " + error.target);
    case Kind::reservedTagName:
      return AutomationError(ErrorCode::usage, service_detail::tokenOrFallback(error.path) + " is a reserved tag name");
    case Kind::externalRefTombstoned:
      return AutomationError(ErrorCode::internal, "The library could not be written: " + error.description());
  }
  return AutomationError(ErrorCode::internal, "The library could not be written: " + error.description());
}

StoreNoteWriter::StoreNoteWriter(std::shared_ptr<const NoteStore> store) : store_(std::move(store)) {}

NoteStore StoreNoteWriter::storeFor(const WriteGuard& guard) const {
  if (!guard) return *store_;
  return store_->guarded(guard);
}

Note StoreNoteWriter::updateText(const TextUpdate& update, const WriteGuard& guard) {
  return mappingStoreErrors([&] {
    return storeFor(guard).updateText(update.id, update.text, update.expectedRevision, update.now,
                                      update.preservingModifiedDate);
  });
}

Note StoreNoteWriter::changeText(const std::string& id, const TextChange& change,
                                 std::chrono::system_clock::time_point now, bool preservingModifiedDate,
                                 const WriteGuard& guard) {
  return mappingStoreErrors([&] {
    return storeFor(guard).write([&](Database& db) {
      const std::optional<Note> stored = NoteStore::fetchNote(db, id);
      if (!stored) throw StoreError::noteNotFound(id);
      const std::optional<std::string> text = change(*stored, db);
      if (!text) return *stored;
      return NoteStore::updateTextInTransaction(db, id, *text, stored->revision, now, preservingModifiedDate);
    });
  });
}

Note StoreNoteWriter::create(const std::string& text, std::chrono::system_clock::time_point now,
                             std::optional<CaptureSource> captureSource, const WriteGuard& guard) {
  return mappingStoreErrors([&] { return storeFor(guard).create(text, now, captureSource); });
}

Note StoreNoteWriter::createFromTemplate(const TemplateCreation& creation, const WriteGuard& guard) {
  return mappingStoreErrors([&] {
    return TemplateNotes(storeFor(guard))
        .createFromTemplateText(creation.templateText, creation.context, std::nullopt, creation.tagPosition,
                                creation.extraTags)
        .note;
  });
}

std::string StoreNoteWriter::newNoteTagLine(const std::vector<std::string>& carrying,
                                            const std::vector<std::string>& extraTags) {
  std::string line;
  for (const auto& token :
       mappingStoreErrors([&] { return NoteTextEdits::newNoteTagTokens(carrying, extraTags, std::nullopt); })) {
    if (!line.empty()) line += ' ';
    line += token;
  }
  return line;
}

std::string StoreNoteWriter::addingTagLine(const std::string& line, const std::string& text, bool atTop) {
  return NoteTextEdits::addingTagLine(line, text, atTop ? TagPosition::top : TagPosition::bottom);
}

void StoreNoteWriter::setPins(const std::string& noteId, bool pinned, const std::vector<std::string>& tagPaths,
                              bool global, const WriteGuard& guard) {
  mappingStoreErrors([&] { storeFor(guard).setPins({noteId}, pinned, tagPaths, global); });
}

std::optional<std::vector<std::string>> StoreNoteWriter::renameTag(const std::string& path, const std::string& newPath,
                                                                   std::chrono::system_clock::time_point now,
                                                                   const WriteGuard& guard) {
  try {
    return mappingStoreErrors([&] {
      return std::optional<std::vector<std::string>>(
          TagRewrites(storeFor(guard)).renameTag(path, newPath, now, true).changedNoteIds);
    });
  } catch (const AutomationError& error) {
    if (error.code == ErrorCode::tagNotFound) return std::nullopt;  // nothing uses the tag any more
    throw;
  }
}

std::optional<std::vector<std::string>> StoreNoteWriter::deleteTag(const std::string& path,
                                                                   std::chrono::system_clock::time_point now,
                                                                   const WriteGuard& guard) {
  try {
    return mappingStoreErrors([&] {
      return std::optional<std::vector<std::string>>(
          TagRewrites(storeFor(guard)).deleteTag(path, now, true).changedNoteIds);
    });
  } catch (const AutomationError& error) {
    if (error.code == ErrorCode::tagNotFound) return std::nullopt;
    throw;
  }
}

void StoreNoteWriter::changeTags(const TagChange& change, const WriteGuard& guard) {
  mappingStoreErrors([&] {
    const NoteStore store = storeFor(guard);
    if (change.adding) {
      store.addTags(change.paths, {change.noteId}, change.position, change.now, change.preservingModifiedDate);
    } else {
      store.removeTags(change.paths, {change.noteId}, change.now, change.preservingModifiedDate);
    }
  });
}

void StoreNoteWriter::move(const std::string& noteId, NoteLocation target, std::chrono::system_clock::time_point now,
                           const WriteGuard& guard) {
  mappingStoreErrors([&] {
    const NoteStore store = storeFor(guard);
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

void StoreNoteWriter::deletePermanently(const std::string& noteId) {
  mappingStoreErrors([&] { store_->deletePermanently({noteId}); });
}

}  // namespace ravo
