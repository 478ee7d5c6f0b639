#include "RavoNotesCore/LockedNotes/LockedNoteRows.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Crypto/NoteCipher.h"
#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Database/NoteIndexer.h"
#include "RavoNotesCore/Database/Record.h"
#include "RavoNotesCore/LockedNotes/LockedNotePayload.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {

void writeLockedAttachmentRows(std::string_view text, const std::map<std::string, std::string>& attachments,
                               const std::optional<std::map<std::string, std::string>>& attachmentIDs,
                               std::string_view noteId, Database& db) {
  std::set<std::string> referenced;
  for (const AttachmentRef& reference : NoteParser::metadata(text).attachments) {
    referenced.insert(AttachmentFiles::fileSystemKey(reference.filename));
  }
  LockedNotePayload maps;
  maps.attachments = attachments;
  maps.attachmentIDs = attachmentIDs;
  for (const auto& [name, id] : maps.resolvedAttachmentIDs()) {
    const std::string filename = id + std::string(LockedNotePayload::sealedSuffix);
    const Date now = db.clock().now();
    std::optional<Date> deletedAt;
    if (!referenced.contains(AttachmentFiles::fileSystemKey(name))) deletedAt = now;
    db.execute(
        "INSERT INTO attachment (id, noteId, filename, filenameKey, createdAt, updatedAt, deletedAt, ocrState)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, 'locked')\n"
        "ON CONFLICT(id) DO UPDATE SET filename = excluded.filename, filenameKey = excluded.filenameKey,\n"
        "    updatedAt = excluded.updatedAt, deletedAt = excluded.deletedAt, ocrState = 'locked',\n"
        "    ocrText = NULL, ocrAt = NULL, ocrVersion = NULL, uti = NULL, width = NULL, height = NULL,\n"
        "    byteSize = NULL, fileModifiedAt = NULL, sha256 = NULL\n"
        "WHERE attachment.noteId = excluded.noteId",
        {id, std::string(noteId), filename, AttachmentFiles::fileSystemKey(filename), now, now, deletedAt});
    if (db.changesCount() != 1) throw NotePrivacyError(NotePrivacyError::Kind::invalidPayload);
  }
}

Note requireNote(std::string_view noteId, Database& db) {
  std::optional<Note> note = NoteStore::fetchNote(db, noteId);
  if (!note) throw StoreError::noteNotFound(std::string(noteId));
  return std::move(*note);
}

void requireNoPendingWork(std::string_view noteId, Database& db) {
  requireNoPrivacyTransition(noteId, db);
  if (db.fetchValue<bool>("SELECT EXISTS(SELECT 1 FROM staging_batch WHERE noteId = ?)", {std::string(noteId)})
          .value_or(false)) {
    throw NotePrivacyError(NotePrivacyError::Kind::pendingAttachments);
  }
}

void clearDerivedRows(std::string_view noteId, Database& db) {
  const std::string id(noteId);
  db.execute("DELETE FROM note_search_content WHERE noteId = ?", {id});
  db.execute("DELETE FROM heading WHERE noteId = ?", {id});
  db.execute("DELETE FROM wiki_link WHERE sourceNoteId = ?", {id});
  db.execute("DELETE FROM note_stats WHERE noteId = ?", {id});
  db.execute("DELETE FROM note_ui_state WHERE noteId = ?", {id});
  scrubPlaintextTraces(noteId, db);
  db.execute("INSERT INTO note_fts(note_fts) VALUES('rebuild')");
  db.execute("INSERT INTO note_fts_trigram(note_fts_trigram) VALUES('rebuild')");
}

void scrubPlaintextTraces(std::string_view noteId, Database& db) {
  const std::string id(noteId);
  db.execute("DELETE FROM focus_hide WHERE noteId = ?", {id});
  db.execute("UPDATE notification_ledger SET contentHash = NULL WHERE noteId = ?", {id});
  // A reminder's anchor is a line number and a hash of that line's text.
  db.execute(
      "DELETE FROM note_ping WHERE noteId = ? AND id IS NOT (SELECT id FROM note_ping WHERE noteId = ? AND firedAt IS "
      "NULL ORDER BY fireAt, id LIMIT 1)",
      {id, id});
  db.execute("UPDATE note_ping SET anchorLine = NULL, anchorHash = NULL WHERE noteId = ?", {id});
}

void recordPrivacyTransition(std::string_view noteId, bool targetLocked, std::vector<std::string> filenames,
                             Database& db) {
  std::sort(filenames.begin(), filenames.end());
  const std::string json = nlohmann::json(filenames).dump();
  db.execute("INSERT OR REPLACE INTO privacy_transition(noteId, targetLocked, filenames) VALUES(?, ?, ?)",
             {std::string(noteId), targetLocked, json});
}

Note insertLockedNote(std::string_view id, std::string_view text, const SymmetricKey& key, Database& db) {
  LockedNotePayload payload;
  payload.text = TextNormalization::normalizeLineEndings(text);
  const NoteMetadata metadata = NoteParser::metadata(payload.text);
  std::string json = payload.json();
  Blob sealed = NoteCipher::seal(asBytes(json), key, id);
  wipeString(json);

  Note note;
  note.id = std::string(id);
  note.title = metadata.title;
  note.titleKey = TitleKey::make(metadata.title);
  note.createdAt = millisecondDate(db.clock().now());
  note.modifiedAt = note.createdAt;
  note.isLocked = true;
  note.encryptedPayload = std::move(sealed);
  note.revision = 1;
  records::insert(db, note);
  NoteIndexer::writeTagsAndType(metadata.tags, note.id, db);
  std::optional<Note> stored = NoteStore::fetchNote(db, note.id);
  if (!stored) throw StoreError::noteNotFound(note.id);
  stored->text = payload.text;
  return *stored;
}

}  // namespace ravo
