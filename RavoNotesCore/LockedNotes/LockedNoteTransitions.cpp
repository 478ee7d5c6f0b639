// Locking a note and removing its lock. The crash story: before the commit
// nothing has changed (staged copies without a row are thrown away by the
// next staging recovery); after it, the note is in its new form, its marker
// names the files to keep, and the staged copies are installed by the next
// recovery if this process dies first; the cleanup, repeated until it
// succeeds, deletes the old form of every file.
#include <set>

#include "RavoNotesCore/Attachments/AttachmentRetention.h"
#include "RavoNotesCore/Crypto/ChunkedCipher.h"
#include "RavoNotesCore/Crypto/NoteCipher.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Database/NoteIndexer.h"
#include "RavoNotesCore/Database/NoteSnapshots.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "RavoNotesCore/LockedNotes/LockedNoteRows.h"
#include "RavoNotesCore/LockedNotes/NotePrivacy.h"
#include "RavoNotesCore/Model/StoreError.h"

namespace ravo {
namespace {

[[noreturn]] void fail(NotePrivacyError::Kind kind, std::string filename = {}) {
  throw NotePrivacyError(kind, std::move(filename));
}

// Gives every folder file the id of the attachment row of the same name key
// (the row's entry moves under the file's own spelling), or a new id. A row
// is claimed by one file at most: two files whose names differ only in case
// or composition (possible on a case-sensitive disk) get an id each. New ids
// are time-ordered from `now`.
std::map<std::string, std::string> matchFilesToRows(const std::map<std::string, std::filesystem::path>& folder,
                                                    std::map<std::string, std::string> ids, Date now) {
  std::set<std::string> claimed;
  for (const auto& [file, path] : folder) {
    const std::string key = AttachmentFiles::fileSystemKey(file);
    auto match = ids.end();
    for (auto it = ids.begin(); it != ids.end(); ++it) {
      if (!claimed.contains(it->first) && AttachmentFiles::fileSystemKey(it->first) == key) {
        match = it;
        if (it->first == file) break;
      }
    }
    std::string id = match == ids.end() ? newTimeOrderedID(now) : match->second;
    if (match != ids.end()) ids.erase(match);
    ids[file] = std::move(id);
    claimed.insert(file);
  }
  return ids;
}

Blob sealPayload(const LockedNotePayload& payload, const SymmetricKey& key, std::string_view noteId) {
  std::string json = payload.json();
  Blob sealed = NoteCipher::seal(asBytes(json), key, noteId);
  wipeString(json);
  return sealed;
}

}  // namespace

AttachmentFiles LockedNoteAccess::attachmentFiles() const {
  return AttachmentFiles(store_.paths(), store_.db(), *environment_.files);
}

void LockedNoteAccess::finishCleanup(std::string_view noteId) const {
  NotePrivacy(store_, environment_).finishPendingCleanup(noteId);
}

void LockedNoteAccess::lock(std::string_view noteIdView) const {
  const std::string noteId(noteIdView);
  withKey([&](const SymmetricKey& key) {
    const AttachmentFiles files = attachmentFiles();
    std::optional<AttachmentFiles::Staged> staged;
    try {
      store_.write([&](Database& db) { lockBody(noteId, key, files, staged, db); });
    } catch (...) {
      if (staged) files.discard(*staged);
      throw;
    }
    if (staged) files.install(*staged);
    finishCleanup(noteId);
  });
}

void LockedNoteAccess::lockBody(const std::string& noteId, const SymmetricKey& key, const AttachmentFiles& files,
                                std::optional<AttachmentFiles::Staged>& staged, Database& db) const {
  const Note note = requireNote(noteId, db);
  if (note.isLocked) {
    (void)openPayload(note, key);  // only proves the key
    return;
  }
  requireNoPrivacyTransition(noteId, db);
  if (store_.retention().contains(noteId)) fail(NotePrivacyError::Kind::pendingEdits);
  if (db.fetchValue<bool>("SELECT EXISTS(SELECT 1 FROM staging_batch WHERE noteId = ?)", {noteId}).value_or(false) ||
      files.hasStagedFiles(noteId) || files.isCopySource(noteId)) {
    fail(NotePrivacyError::Kind::pendingAttachments);
  }
  requireNoPendingJournal(noteId);
  const std::map<std::string, std::filesystem::path> folder = attachmentFolderFiles(noteId);

  std::map<std::string, std::string> rows;
  db.forEach("SELECT filename, id FROM attachment WHERE noteId = ?", {noteId},
             [&](const Row& row) { rows[row.get<std::string>(0)] = row.get<std::string>(1); });
  LockedNotePayload payload;
  payload.text = note.text;
  payload.attachmentIDs = matchFilesToRows(folder, std::move(rows), db.clock().now());
  std::map<std::string, std::string> fileOf;  // stored name -> folder file
  for (const auto& [file, path] : folder) {
    const std::string stored = payload.attachmentIDs->at(file) + std::string(LockedNotePayload::sealedSuffix);
    payload.attachments[file] = stored;
    fileOf[stored] = file;
  }

  std::vector<std::string> storedNames;
  for (const auto& [stored, file] : fileOf) storedNames.push_back(stored);
  staged = files.stageFiles(storedNames, noteId, [&](const std::string& stored, const std::filesystem::path& output) {
    ChunkedCipher::encrypt(folder.at(fileOf.at(stored)), output, key, stored, {*environment_.files});
  });
  AttachmentFiles::record(*staged, false, db);

  db.execute(
      "UPDATE note SET text = '', subtitle = '', isLocked = 1, encryptedPayload = ?, revision = revision + 1 WHERE id "
      "= ?",
      {sealPayload(payload, key, noteId), noteId});
  // Keys no file name can have, so renaming rows never meets UNIQUE(noteId,
  // filenameKey) half way.
  db.execute("UPDATE attachment SET filenameKey = '/' || id WHERE noteId = ?", {noteId});
  writeLockedAttachmentRows(payload.text, payload.attachments, payload.attachmentIDs, noteId, db);
  NoteSnapshots::sealAll(noteId, key, db);
  clearDerivedRows(noteId, db);
  recordPrivacyTransition(noteId, true, storedNames, db);
}

void LockedNoteAccess::removeLock(std::string_view noteIdView) const {
  const std::string noteId(noteIdView);
  withKey([&](const SymmetricKey& key) {
    const AttachmentFiles files = attachmentFiles();
    std::optional<AttachmentFiles::Staged> staged;
    std::int64_t dropped = 0;
    try {
      dropped = store_.write([&](Database& db) { return removeLockBody(noteId, key, files, staged, db); });
    } catch (...) {
      if (staged) files.discard(*staged);
      throw;
    }
    NoteSnapshots::logDropped(noteId, dropped);
    if (staged) files.install(*staged);
    finishCleanup(noteId);
  });
}

std::int64_t LockedNoteAccess::removeLockBody(const std::string& noteId, const SymmetricKey& key,
                                              const AttachmentFiles& files,
                                              std::optional<AttachmentFiles::Staged>& staged, Database& db) const {
  const Note note = requireNote(noteId, db);
  const LockedNotePayload payload = openPayload(note, key);
  if (store_.retention().contains(noteId)) fail(NotePrivacyError::Kind::pendingEdits);
  requireNoPendingJournal(noteId);
  requireNoPendingWork(noteId, db);
  const std::map<std::string, std::filesystem::path> folder = attachmentFolderFiles(noteId);

  std::vector<std::string> names;
  for (const auto& [name, stored] : payload.attachments) {
    if (!folder.contains(stored)) fail(NotePrivacyError::Kind::attachmentMissing, name);
    names.push_back(name);
  }
  staged = files.stageFiles(names, noteId, [&](const std::string& name, const std::filesystem::path& output) {
    const std::string& stored = payload.attachments.at(name);
    ChunkedCipher::decrypt(folder.at(stored), output, key, stored, {*environment_.files});
  });
  AttachmentFiles::record(*staged, false, db);

  db.execute("UPDATE note SET text = ?, isLocked = 0, encryptedPayload = NULL, revision = revision + 1 WHERE id = ?",
             {payload.text, noteId});
  const std::int64_t dropped = NoteSnapshots::openAll(noteId, key, db);
  writeLockedAttachmentRows(payload.text, payload.attachments, payload.attachmentIDs, noteId, db);
  db.execute("UPDATE attachment SET filenameKey = '/' || id WHERE noteId = ?", {noteId});
  for (const auto& [name, id] : payload.resolvedAttachmentIDs()) {
    db.execute("UPDATE attachment SET filename = ?, filenameKey = ? WHERE id = ? AND noteId = ?",
               {name, AttachmentFiles::fileSystemKey(name), id, noteId});
  }
  NoteIndexer::index(noteId, payload.text, db);
  recordPrivacyTransition(noteId, false, names, db);
  return dropped;
}

}  // namespace ravo
