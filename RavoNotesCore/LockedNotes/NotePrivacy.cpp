#include "RavoNotesCore/LockedNotes/NotePrivacy.h"

#include "RavoNotesCore/Crypto/NoteCipher.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Support/FileSystem.h"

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
bool journalHoldsEdits(const std::filesystem::path& journal) {
  FileSystem& files = realFileSystem();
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
  return std::make_shared<LockedNoteAccess>(store_, created.vaultKey, std::move(created.envelope));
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
  return std::make_shared<LockedNoteAccess>(store_, key, std::move(*stored));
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
  return std::make_shared<LockedNoteAccess>(store_, vaultKey, std::move(*found.envelope));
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
    if (journalHoldsEdits(journal)) fail(NotePrivacyError::Kind::pendingEdits);
    if (!db.fetchValue<bool>("SELECT EXISTS(SELECT 1 FROM crypto_envelope)").value_or(false)) {
      fail(NotePrivacyError::Kind::passwordNotSet);
    }
    db.execute("DELETE FROM crypto_envelope WHERE id=1");
  });
}

}  // namespace ravo
