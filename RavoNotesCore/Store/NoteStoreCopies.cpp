// New notes made from an existing one: duplicates, conflict copies and notes
// from a selection. Each takes copies of the source note's attachment files
// along, staged before the write, recorded inside it and installed after the
// commit, so that a crash leaves either the new note with all its copies or
// neither.
#include <optional>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Store/NoteStore.h"

namespace ravo {

namespace {

// Reads the source inside the write; a missing or locked one ends it.
Note requirePlainSource(Database& db, std::string_view sourceId) {
  auto source = NoteStore::fetchNote(db, sourceId);
  if (!source) throw StoreError::noteNotFound(std::string(sourceId));
  if (source->isLocked) throw StoreError::noteLocked(std::string(sourceId));
  return *source;
}

}  // namespace

Note NoteStore::copyingAttachments(std::string_view sourceId, Date now,
                                   const std::function<Note(Database&, const std::string& newId)>& body) const {
  const std::string newId = newTimeOrderedID(now);
  AttachmentFiles files(paths_, db_);
  // Nothing to copy, or a copy that could not be staged, gives no batch: the
  // note is still made, and links to files that were not copied stay unresolved.
  std::optional<AttachmentFiles::Staged> staged = files.stageCopy(sourceId, newId);
  std::optional<Note> made;
  try {
    made = write([&](Database& db) {
      if (staged) AttachmentFiles::record(*staged, std::nullopt, db);
      return body(db, newId);
    });
  } catch (...) {
    if (staged) files.discard(*staged);
    throw;
  }
  if (staged) files.install(*staged);
  return *made;
}

Note NoteStore::duplicate(std::string_view id, Date now) const {
  return copyingAttachments(id, now, [&](Database& db, const std::string& newId) {
    Note source = requirePlainSource(db, id);
    return insertNote(db, newId, source.text, now, std::nullopt);
  });
}

Note NoteStore::createFromSelection(std::string_view sourceId, std::string_view text, Date now) const {
  return copyingAttachments(sourceId, now, [&](Database& db, const std::string& newId) {
    (void)requirePlainSource(db, sourceId);
    return insertNote(db, newId, text, now, std::nullopt);
  });
}

Note NoteStore::createConflictCopy(std::string_view sourceId, std::string_view text, Date now) const {
  return copyingAttachments(sourceId, now, [&](Database& db, const std::string& newId) {
    (void)requirePlainSource(db, sourceId);
    Note conflictCopy = insertNote(db, newId, text, now, std::nullopt);
    const std::string source(sourceId);
    if (fetchNote(db, source)) {
      // Placed like the source; the revision and modification date stay the copy's own.
      db.execute(
          "UPDATE note SET (createdAt, location, trashedAt, archivedAt, isPinnedGlobal) =\n"
          "    (SELECT createdAt, location, trashedAt, archivedAt, isPinnedGlobal FROM note WHERE id = ?)\n"
          "WHERE id = ?",
          {source, newId});
      // Pins under tags carry over only for tags the copy's text carries too.
      db.execute(
          "INSERT OR IGNORE INTO note_pin (noteId, tagId)\n"
          "SELECT ?, p.tagId FROM note_pin p\n"
          "WHERE p.noteId = ? AND p.tagId IN (SELECT tagId FROM note_tag WHERE noteId = ?)",
          {newId, source, newId});
      auto reread = fetchNote(db, newId);
      if (!reread) throw StoreError::noteNotFound(newId);
      conflictCopy = *reread;
    }
    // The import record follows the text it recorded.
    db.execute("UPDATE external_ref SET noteId = ?, importedRevision = ? WHERE noteId = ? AND importedTextHash = ?",
               {newId, conflictCopy.revision, source, NoteTextEdits::textHash(conflictCopy.text)});
    return conflictCopy;
  });
}

}  // namespace ravo
