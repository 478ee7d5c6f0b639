#include "RavoNotesCore/LockedNotes/NotePrivacy.h"

#include <condition_variable>
#include <nlohmann/json.hpp>
#include <set>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Attachments/AttachmentSourceGuard.h"
#include "RavoNotesCore/Attachments/BatchLock.h"
#include "RavoNotesCore/Crypto/NoteCipher.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/LockedNotes/BackupPlaintextPurge.h"
#include "RavoNotesCore/LockedNotes/LockedNotePayload.h"
#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Text/DecodingError.h"

namespace ravo {
namespace {

[[noreturn]] void fail(NotePrivacyError::Kind kind) {
  throw NotePrivacyError(kind);
}

Blob envelopeBytes(const CryptoEnvelope& envelope) {
  std::string json = envelope.json();
  return Blob(json.begin(), json.end());
}

// True when the journal folder holds edits not yet in the database: a
// non-empty entries file, or anything set aside as unreplayed.
bool journalHoldsEdits(FileSystem& files, const std::filesystem::path& journal) {
  if (!files.status(journal)) return false;
  for (const std::string& name : files.list(journal)) {
    if (name.find(".unreplayed") != std::string::npos) return true;
    if (!name.ends_with(".jsonl")) continue;
    std::optional<FileStatus> status = files.status(journal / name);
    if (!status) throw std::system_error(ENOENT, std::generic_category(), (journal / name).string());
    if (status->size > 0) return true;
  }
  return false;
}

}  // namespace

std::string NotePasswordResetError::description() const {
  switch (kind) {
    case Kind::lockedNotesRemain:
      return "Unlock or delete all locked notes first, including locked notes in Trash. No notes were deleted.";
    case Kind::trashNotEmpty:
      return "Empty Trash yourself before deleting the notes password. No notes were deleted.";
  }
  return {};
}

std::optional<CryptoEnvelope> NotePrivacy::readEnvelope(Database& db) {
  std::optional<Row> row = db.fetchOne("SELECT envelope FROM crypto_envelope WHERE id = 1");
  if (!row || (*row)[0].isNull()) return std::nullopt;
  const DatabaseValue& value = (*row)[0];
  if (const Blob* blob = value.blob()) return CryptoEnvelope::fromJSON(asText(*blob));
  return CryptoEnvelope::fromJSON(row->get<std::string>(0));
}

std::optional<CryptoEnvelope> NotePrivacy::envelope() const {
  return store_.db().pool()->read([](Database& db) { return readEnvelope(db); });
}

bool NotePrivacy::hasPassword() const {
  return envelope().has_value();
}

std::optional<std::string> NotePrivacy::passwordHint() const {
  std::optional<CryptoEnvelope> stored = envelope();
  if (!stored) return std::nullopt;
  return stored->shownHint();
}

std::shared_ptr<LockedNoteAccess> NotePrivacy::setPassword(std::string_view password,
                                                           std::optional<std::string_view> hint,
                                                           RandomSource& random) const {
  CryptoEnvelope::Created created = CryptoEnvelope::create(password, hint, random);
  Blob json = envelopeBytes(created.envelope);
  store_.write([&](Database& db) {
    if (db.fetchValue<bool>("SELECT EXISTS(SELECT 1 FROM crypto_envelope)").value_or(false)) {
      fail(NotePrivacyError::Kind::passwordAlreadySet);
    }
    db.execute("INSERT INTO crypto_envelope(id, envelope) VALUES(1, ?)", {json});
  });
  return std::make_shared<LockedNoteAccess>(store_, created.vaultKey, std::move(created.envelope), environment_);
}

void NotePrivacy::changePassword(std::string_view oldPassword, std::string_view newPassword,
                                 std::optional<std::string_view> hint, RandomSource& random) const {
  std::optional<CryptoEnvelope> current = envelope();
  if (!current) fail(NotePrivacyError::Kind::passwordNotSet);
  CryptoEnvelope renewed = current->rewrapped(oldPassword, newPassword, hint, random);
  Blob json = envelopeBytes(renewed);
  store_.write([&](Database& db) {
    std::optional<CryptoEnvelope> stored = readEnvelope(db);
    if (!stored || !(*stored == *current)) fail(NotePrivacyError::Kind::accessRevoked);
    db.execute("UPDATE crypto_envelope SET envelope = ? WHERE id = 1", {json});
  });
}

std::shared_ptr<LockedNoteAccess> NotePrivacy::unlock(std::string_view password) const {
  std::optional<CryptoEnvelope> stored = envelope();
  if (!stored) fail(NotePrivacyError::Kind::passwordNotSet);
  SymmetricKey key = stored->unwrap(password);
  return std::make_shared<LockedNoteAccess>(store_, key, std::move(*stored), environment_);
}

std::shared_ptr<LockedNoteAccess> NotePrivacy::restoreAccess(const SymmetricKey& vaultKey,
                                                             const CryptoEnvelope& matching) const {
  struct Found {
    std::optional<CryptoEnvelope> envelope;
    std::optional<Note> lockedNote;
  };
  Found found = store_.db().pool()->read([](Database& db) {
    Found result{readEnvelope(db), std::nullopt};
    auto id =
        db.fetchValue<std::string>("SELECT id FROM note WHERE isLocked = 1 AND encryptedPayload IS NOT NULL LIMIT 1");
    if (id) result.lockedNote = NoteStore::fetchNote(db, *id);
    return result;
  });
  if (!found.envelope || !(*found.envelope == matching)) fail(NotePrivacyError::Kind::accessRevoked);
  // The key must be the one the envelope wraps: a wrong cached key would
  // otherwise seal new notes beyond the password's reach.
  std::optional<bool> confirmed = found.envelope->confirmsKey(vaultKey);
  if (confirmed == false) fail(NotePrivacyError::Kind::accessRevoked);
  if (found.lockedNote && found.lockedNote->encryptedPayload) {
    (void)NoteCipher::open(*found.lockedNote->encryptedPayload, vaultKey, found.lockedNote->id);
  } else if (!confirmed) {
    // Nothing can vouch for the key; the password must open the notes.
    fail(NotePrivacyError::Kind::accessRevoked);
  }
  return std::make_shared<LockedNoteAccess>(store_, vaultKey, std::move(*found.envelope), environment_);
}

NotePasswordResetStatus NotePrivacy::passwordResetStatus() const {
  return store_.db().pool()->read([](Database& db) {
    NotePasswordResetStatus status;
    status.hasPassword = db.fetchValue<bool>("SELECT EXISTS(SELECT 1 FROM crypto_envelope)").value_or(false);
    status.lockedNotes = db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM note WHERE isLocked=1").value_or(0);
    status.trashedNotes = db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM note WHERE location='trash'").value_or(0);
    return status;
  });
}

void NotePrivacy::deletePassword() const {
  std::filesystem::path journal = store_.paths().journal();
  store_.write([&](Database& db) {
    if (db.fetchValue<bool>("SELECT EXISTS(SELECT 1 FROM note WHERE isLocked=1)").value_or(false)) {
      throw NotePasswordResetError(NotePasswordResetError::Kind::lockedNotesRemain);
    }
    if (db.fetchValue<bool>("SELECT EXISTS(SELECT 1 FROM note WHERE location='trash')").value_or(false)) {
      throw NotePasswordResetError(NotePasswordResetError::Kind::trashNotEmpty);
    }
    if (db.fetchValue<std::int64_t>(
              "SELECT (SELECT COUNT(*) FROM staging_batch)+(SELECT COUNT(*) FROM privacy_transition)")
            .value_or(0) != 0) {
      fail(NotePrivacyError::Kind::pendingAttachments);
    }
    if (journalHoldsEdits(*environment_.files, journal)) fail(NotePrivacyError::Kind::pendingEdits);
    if (!db.fetchValue<bool>("SELECT EXISTS(SELECT 1 FROM crypto_envelope)").value_or(false)) {
      fail(NotePrivacyError::Kind::passwordNotSet);
    }
    db.execute("DELETE FROM crypto_envelope WHERE id=1");
  });
}

namespace {

struct Marker {
  bool targetLocked = false;
  std::set<std::string> keep;  // name keys
};

Marker decodeMarker(const Row& row) {
  Marker marker;
  marker.targetLocked = row.get<bool>(0);
  nlohmann::json names = nlohmann::json::parse(row.get<std::string>(1), nullptr, false);
  if (names.is_discarded() || !names.is_array()) {
    throw DecodingError(DecodingError::Kind::dataCorrupted, "the kept file names are not a JSON array");
  }
  for (const nlohmann::json& name : names) {
    if (!name.is_string()) throw DecodingError(DecodingError::Kind::typeMismatch, "expected strings");
    marker.keep.insert(AttachmentFiles::fileSystemKey(name.get<std::string>()));
  }
  return marker;
}

bool hasStagingBatch(const NoteStore& store, const std::string& noteId) {
  return store.db().pool()->read([&](Database& db) {
    return db.fetchValue<bool>("SELECT EXISTS(SELECT 1 FROM staging_batch WHERE noteId = ?)", {noteId}).value_or(false);
  });
}

std::vector<std::string> listIfPresent(FileSystem& files, const std::filesystem::path& folder) {
  if (!files.status(folder)) return {};
  return files.list(folder);
}

bool isStoredName(std::string_view name) {
  return name.size() > LockedNotePayload::sealedSuffix.size() && name.ends_with(LockedNotePayload::sealedSuffix) &&
         AttachmentFiles::isUUID(name.substr(0, name.size() - LockedNotePayload::sealedSuffix.size()));
}

constexpr int checkpointWaitMilliseconds = 100;

bool isSealedJournalFile(std::string_view bytes) {
  return bytes.starts_with("QJE1:") || bytes.starts_with("QJB1:");
}

}  // namespace

void NotePrivacy::finishPendingCleanup(std::string_view noteIdView) const {
  const std::string noteId(noteIdView);
  FileSystem& files = *environment_.files;
  std::shared_ptr<BatchLock> lock =
      BatchLock::acquire(files, store_.paths().root() / std::string(cleanupLockName), /*attempts=*/50);
  if (!lock) fail(NotePrivacyError::Kind::cleanupPending);

  std::optional<Row> row = store_.db().pool()->read([&](Database& db) {
    return db.fetchOne("SELECT targetLocked, filenames FROM privacy_transition WHERE noteId = ?", {noteId});
  });
  if (!row) return;
  if (hasStagingBatch(store_, noteId)) fail(NotePrivacyError::Kind::cleanupPending);
  const Marker marker = decodeMarker(*row);

  AttachmentFiles::validateFilename(noteId);
  const std::filesystem::path folder = store_.paths().attachments() / noteId;
  for (const std::string& name : listIfPresent(files, folder)) {
    if (!marker.keep.contains(AttachmentFiles::fileSystemKey(name))) files.removeAll(folder / name);
  }
  // Removals must be durable before the marker goes: a name that came back
  // after a power loss would never be cleaned up.
  if (files.status(folder)) files.syncFolder(folder);

  const std::filesystem::path journal = store_.paths().journal();
  if (marker.targetLocked) {
    if (hasStagingBatch(store_, noteId)) fail(NotePrivacyError::Kind::cleanupPending);
    if (files.removeAll(store_.paths().thumbnails() / noteId) > 0) files.syncFolder(store_.paths().thumbnails());
    const std::string prefix = noteId + ".";
    bool removedJournalFiles = false;
    for (const std::string& name : listIfPresent(files, journal)) {
      if (!name.starts_with(prefix)) continue;
      const std::string bytes = files.readFile(journal / name);
      if (isSealedJournalFile(bytes)) continue;
      if (name.find(".jsonl") != std::string::npos && !bytes.empty()) fail(NotePrivacyError::Kind::pendingEdits);
      files.unlink(journal / name);
      removedJournalFiles = true;
    }
    if (removedJournalFiles) files.syncFolder(journal);
    std::vector<std::string> left;
    try {
      left = listIfPresent(files, folder);
    } catch (const std::system_error&) {
    }
    for (const std::string& name : left) {
      if (!isStoredName(name)) fail(NotePrivacyError::Kind::cleanupPending);
    }
    if (environment_.backups) environment_.backups->purgePlaintext(noteId);
    // Pages that held the plain text may still lie in the write-ahead log.
    const bool busy = store_.db().pool()->writeWithoutTransaction([](Database& db) {
      // A reader holding old pages would make the checkpoint wait out the
      // writer's whole busy timeout; the retrying caller waits instead.
      const std::int64_t timeout = db.fetchValue<std::int64_t>("PRAGMA busy_timeout").value_or(0);
      db.execute("PRAGMA busy_timeout = " + std::to_string(checkpointWaitMilliseconds));
      std::optional<Row> result;
      try {
        result = db.fetchOne("PRAGMA wal_checkpoint(TRUNCATE)");
      } catch (...) {
        db.execute("PRAGMA busy_timeout = " + std::to_string(timeout));
        throw;
      }
      db.execute("PRAGMA busy_timeout = " + std::to_string(timeout));
      return result && !(*result)[0].isNull() && result->get<std::int64_t>(0) != 0;
    });
    if (busy) fail(NotePrivacyError::Kind::cleanupPending);
  } else {
    const std::filesystem::path entries = journal / (noteId + ".jsonl");
    if (files.status(entries) && !files.readFile(entries).empty()) fail(NotePrivacyError::Kind::pendingEdits);
    bool removed = false;
    for (const char* extension : {".jsonl", ".base"}) {
      const std::filesystem::path file = journal / (noteId + extension);
      if (files.status(file)) {
        files.unlink(file);
        removed = true;
      }
    }
    if (removed) files.syncFolder(journal);
  }

  store_.write([&](Database& db) { db.execute("DELETE FROM privacy_transition WHERE noteId = ?", {noteId}); });
}

void NotePrivacy::finishPendingCleanup() const {
  const std::vector<std::string> ids = store_.db().pool()->read(
      [](Database& db) { return db.fetchValues<std::string>("SELECT noteId FROM privacy_transition"); });
  for (const std::string& id : ids) finishPendingCleanup(id);
}

void NotePrivacy::finishPendingCleanupWithRetry(std::stop_token stop) const {
  constexpr int attempts = 5;
  for (int attempt = 1;; ++attempt) {
    if (stop.stop_requested()) throw CancellationError();
    try {
      finishPendingCleanup();
      return;
    } catch (const NotePrivacyError& error) {
      if (error.kind != NotePrivacyError::Kind::cleanupPending || attempt == attempts) throw;
    }
    if (stop.stop_requested()) throw CancellationError();
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    if (wakeUp.wait_for(lock, stop, std::chrono::milliseconds(200), [] { return false; }) || stop.stop_requested()) {
      throw CancellationError();
    }
  }
}

}  // namespace ravo
