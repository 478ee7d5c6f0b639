// The writes that change a locked note's text or make a new locked note out
// of text. Everything they write stays sealed: a new text goes only into a
// sealed payload, and a copy's attachment files are re-sealed under new
// stored names (the plain bytes never reach the disk) before they are
// installed.
#include "RavoNotesCore/Crypto/ChunkedCipher.h"
#include "RavoNotesCore/Crypto/NoteCipher.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Database/NoteIndexer.h"
#include "RavoNotesCore/Database/Record.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "RavoNotesCore/LockedNotes/LockedNoteRows.h"
#include "RavoNotesCore/LockedNotes/NotePrivacy.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Store/JournalRecoveryGeneration.h"
#include "RavoNotesCore/Support/FileOperationError.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {
namespace {

Blob sealPayload(const LockedNotePayload& payload, const SymmetricKey& key, std::string_view noteId) {
  std::string json = payload.json();
  Blob sealed = NoteCipher::seal(asBytes(json), key, noteId);
  wipeString(json);
  return sealed;
}

// Inserts a locked note row holding `payload`, with the title, tags and
// note type of its text in the clear.
Note insertLockedRow(const std::string& id, const LockedNotePayload& payload, const SymmetricKey& key, Date created,
                     Date modified, Database& db) {
  const NoteMetadata metadata = NoteParser::metadata(payload.text);
  Note note;
  note.id = id;
  note.title = metadata.title;
  note.titleKey = TitleKey::make(metadata.title);
  note.createdAt = created;
  note.modifiedAt = modified;
  note.isLocked = true;
  note.encryptedPayload = sealPayload(payload, key, id);
  note.revision = 1;
  records::insert(db, note);
  NoteIndexer::writeTagsAndType(metadata.tags, id, db);
  return note;
}

[[noreturn]] void fileFailure(FileOperationError::Kind kind) {
  throw FileOperationError(kind);
}

}  // namespace

Note LockedNoteAccess::updateText(std::string_view idView, std::string_view text, std::int64_t expectedRevision,
                                  Date now) const {
  const std::string id(idView);
  return withKey([&](const SymmetricKey& key) {
    std::string normalized = TextNormalization::normalizeLineEndings(text);
    Note updated = store_.write([&](Database& db) {
      const Note current = requireNote(id, db);
      requireNoPrivacyTransition(id, db);
      if (current.revision != expectedRevision) throw StoreError::revisionConflict(current.revision);
      LockedNotePayload payload = openPayload(current, key);
      payload.text = normalized;
      const NoteMetadata metadata = NoteParser::metadata(payload.text);
      std::map<std::string, std::string> ids = payload.resolvedAttachmentIDs();
      for (const AttachmentRef& reference : metadata.attachments) {
        const std::string wanted = AttachmentFiles::fileSystemKey(reference.filename);
        bool known = false;
        for (const auto& [name, attachmentID] : ids) {
          if (AttachmentFiles::fileSystemKey(name) == wanted) {
            known = true;
            break;
          }
        }
        if (!known) ids[reference.filename] = newTimeOrderedID(db.clock().now());
      }
      payload.attachmentIDs = std::move(ids);
      db.execute(
          "UPDATE note SET encryptedPayload = ?, title = ?, titleKey = ?, modifiedAt = ?, revision = revision + 1 "
          "WHERE id = ?",
          {sealPayload(payload, key, id), metadata.title, TitleKey::make(metadata.title), millisecondDate(now), id});
      NoteIndexer::writeTagsAndType(metadata.tags, id, db);
      writeLockedAttachmentRows(payload.text, payload.attachments, payload.attachmentIDs, id, db);
      return requireNote(id, db);
    });
    updated.text = std::move(normalized);
    return updated;
  });
}

Note LockedNoteAccess::createConflictCopy(std::string_view of, std::string_view text, Date now) const {
  return copyNote(of, text, now, /*conflictCopy=*/true);
}

Note LockedNoteAccess::createFromSelection(std::string_view of, std::string_view text, Date now) const {
  return copyNote(of, text, now, /*conflictCopy=*/false);
}

Note LockedNoteAccess::copyNote(std::string_view sourceView, std::string_view text, Date now, bool conflictCopy) const {
  const std::string sourceId(sourceView);
  return withKey([&](const SymmetricKey& key) {
    const AttachmentFiles files = attachmentFiles();
    const std::string newId = newTimeOrderedID(now);
    std::optional<AttachmentFiles::Staged> staged;
    Note copy;
    try {
      copy = store_.write([&](Database& db) {
        const Note source = requireNote(sourceId, db);
        const LockedNotePayload sourcePayload = openPayload(source, key);
        LockedNotePayload payload;
        payload.version = sourcePayload.version;
        payload.text = TextNormalization::normalizeLineEndings(text);
        const std::map<std::string, std::filesystem::path> folder = attachmentFolderFiles(sourceId);

        std::map<std::string, std::string> newIDs;
        for (const auto& [name, oldID] : sourcePayload.resolvedAttachmentIDs()) {
          newIDs[name] = newTimeOrderedID(db.clock().now());
        }
        std::map<std::string, std::string> oldStoredOf;  // new stored name -> old stored name
        for (const auto& [name, oldStored] : sourcePayload.attachments) {
          const std::string stored = newIDs.at(name) + std::string(LockedNotePayload::sealedSuffix);
          payload.attachments[name] = stored;
          oldStoredOf[stored] = oldStored;
        }
        payload.attachmentIDs = newIDs;

        std::vector<std::string> storedNames;
        for (const auto& [stored, old] : oldStoredOf) storedNames.push_back(stored);
        staged =
            files.stageFiles(storedNames, newId, [&](const std::string& stored, const std::filesystem::path& output) {
              const std::string& old = oldStoredOf.at(stored);
              auto found = folder.find(old);
              if (found == folder.end()) throw NotePrivacyError(NotePrivacyError::Kind::attachmentMissing, old);
              ChunkedCipher::reencrypt(found->second, output, key, old, stored, {*environment_.files});
            });

        const Date modified = millisecondDate(now);
        Note inserted = insertLockedRow(newId, payload, key, conflictCopy ? source.createdAt : modified, modified, db);
        // The batch's row names the new note, so it is recorded once the
        // note exists.
        AttachmentFiles::record(*staged, false, db);
        if (conflictCopy) {
          db.execute("UPDATE note SET location = ?, trashedAt = ?, archivedAt = ?, isPinnedGlobal = ? WHERE id = ?",
                     {std::string(rawValue(source.location)), source.trashedAt, source.archivedAt,
                      source.isPinnedGlobal, newId});
        }
        writeLockedAttachmentRows(payload.text, payload.attachments, payload.attachmentIDs, newId, db);
        if (conflictCopy) {
          db.execute(
              "INSERT INTO note_pin(noteId, tagId) SELECT ?, tagId FROM note_pin WHERE noteId = ? AND tagId IN "
              "(SELECT tagId FROM note_tag WHERE noteId = ?)",
              {newId, sourceId, newId});
          db.execute(
              "UPDATE external_ref SET noteId = ?, importedRevision = ? WHERE noteId = ? AND importedTextHash = ?",
              {newId, 1, sourceId, NoteTextEdits::textHash(payload.text)});
        }
        Note result = requireNote(newId, db);
        result.text = payload.text;
        return result;
      });
    } catch (...) {
      if (staged) files.discard(*staged);
      throw;
    }
    if (staged) files.install(*staged);
    return copy;
  });
}

BrowserRecoveryResult LockedNoteAccess::preserveBrowserRecovery(std::string_view noteId, std::string_view text,
                                                                std::int64_t baseRevision, Date now) const {
  return preserveRecovery(noteId, text, baseRevision, now, /*protectedSource=*/false, nullptr);
}

BrowserRecoveryResult LockedNoteAccess::preserveProtectedBrowserRecovery(std::string_view noteId, std::string_view text,
                                                                         std::int64_t baseRevision, Date now) const {
  return preserveRecovery(noteId, text, baseRevision, now, /*protectedSource=*/true, nullptr);
}

BrowserRecoveryResult LockedNoteAccess::restoreMissingJournalText(std::string_view noteId, std::string_view text,
                                                                  std::int64_t baseRevision, Date now,
                                                                  const JournalRecoveryContext& context) const {
  return preserveRecovery(noteId, text, baseRevision, now, /*protectedSource=*/false, &context);
}

BrowserRecoveryResult LockedNoteAccess::preserveRecovery(std::string_view noteIdView, std::string_view text,
                                                         std::int64_t baseRevision, Date now, bool protectedSource,
                                                         const JournalRecoveryContext* context) const {
  const std::string noteId(noteIdView);
  const std::string normalized = TextNormalization::normalizeLineEndings(text);
  const BrowserRecoveryResult written = withKey([&](const SymmetricKey& key) {
    return store_.write([&](Database& db) -> BrowserRecoveryResult {
      std::optional<CryptoEnvelope> expected;
      {
        std::lock_guard envelopeLock(envelopeMutex_);
        expected = envelopeAtUnlock_;
      }
      std::optional<CryptoEnvelope> stored = NotePrivacy::readEnvelope(db);
      if (!expected || !stored || !(*stored == *expected)) {
        throw NotePrivacyError(NotePrivacyError::Kind::accessRevoked);
      }
      if (const std::optional<Note> source = NoteStore::fetchNote(db, noteId)) {
        if (source->isLocked) {
          (void)openPayload(*source, key);  // a key that does not fit is refused
        } else if (!protectedSource) {
          fileFailure(FileOperationError::Kind::writeNoPermission);
        }
      }
      std::int64_t generation = context ? JournalRecoveryGeneration::nextGeneration(*context, db) : 0;
      while (true) {
        const std::string id = JournalRecoveryGeneration::recoveryID(
            JournalRecoveryGeneration::generationSeed(noteId, generation), baseRevision, normalized, &key);
        std::optional<Note> existing = NoteStore::fetchNote(db, id);
        if (!existing) {
          LockedNotePayload payload;
          payload.text = normalized;
          const Date time = millisecondDate(now);
          Note created = insertLockedRow(id, payload, key, time, time, db);
          if (context) JournalRecoveryGeneration::store(*context, generation, id, db);
          created.text = normalized;
          return {std::move(created), true};
        }
        const bool matched = context && JournalRecoveryGeneration::matches(*context, generation, id, db);
        bool reusable = false;
        if (existing->isLocked) {
          std::optional<std::string> existingText;
          try {
            existingText = openPayload(*existing, key).text;
          } catch (...) {
          }
          reusable = existingText && !existing->deletedAt &&
                     (matched || (existing->location == NoteLocation::notes &&
                                  TextNormalization::identical(*existingText, normalized)));
          if (reusable) existing->text = *existingText;
        } else {
          reusable = !existing->deletedAt && matched;
        }
        if (reusable) {
          if (context) JournalRecoveryGeneration::store(*context, generation, id, db);
          return {std::move(*existing), false};
        }
        if (!context || generation == INT64_MAX) fileFailure(FileOperationError::Kind::writeFileExists);
        ++generation;
      }
    });
  });
  const std::optional<Note> check = written.note.isLocked ? note(written.note.id) : store_.note(written.note.id);
  if (!check || check->deletedAt) fileFailure(FileOperationError::Kind::writeUnknown);
  if (!context && (!check->isLocked || check->location != NoteLocation::notes ||
                   !TextNormalization::identical(check->text, normalized))) {
    fileFailure(FileOperationError::Kind::writeUnknown);
  }
  return {*check, written.created};
}

}  // namespace ravo
