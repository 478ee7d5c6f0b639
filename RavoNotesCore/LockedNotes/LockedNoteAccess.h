#pragma once
// LockedNoteAccess: the one object that holds the notes key (the vault key)
// in memory while locked notes are open. NotePrivacy makes one each time
// access is opened; the application keeps it while notes are unlocked, hands
// it to sessions, journal recovery and sync, and calls revoke() to lock them
// again. Once revoked, everything that needs the key fails with
// NotePrivacyError::accessRevoked.
//
// Locks: the key lock guards the key and is held across database and file
// work, so revoke() waits for a running operation; the envelope lock guards
// envelopeAtUnlock and is held only to copy or replace it. When both are
// needed the key lock is taken first. Any member may be called from any
// thread; share the object through std::shared_ptr.
//
// A locked note's row keeps `text` and `subtitle` empty; its content is a
// LockedNotePayload sealed with NoteCipher under the key, with the note id as
// context, in `encryptedPayload`.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Crypto/CryptoEnvelope.h"
#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/LockedNotes/LockedNotePayload.h"
#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {

class BackupPlaintextPurge;
class Database;

// Where locked-note work does its file work (the real disk unless a test
// hands in another; it must outlive every user), and the backups a lock's
// cleanup purges of plain text (none: the library keeps no backups).
struct PrivacyEnvironment {
  FileSystem* files = &realFileSystem();
  std::shared_ptr<BackupPlaintextPurge> backups;
};

class LockedNoteAccess {
 public:
  LockedNoteAccess(NoteStore store, const SymmetricKey& key, CryptoEnvelope envelopeAtUnlock,
                   PrivacyEnvironment environment = {});
  LockedNoteAccess(const LockedNoteAccess&) = delete;
  LockedNoteAccess& operator=(const LockedNoteAccess&) = delete;

  [[nodiscard]] const NoteStore& store() const { return store_; }

  // ---- The key's lifetime ----
  // A copy of the held key, for sealing journals. Throws accessRevoked.
  [[nodiscard]] SymmetricKey journalKey() const;
  // Confirms that this access may seal journals in `directory`: it must be
  // the library's journal folder (compared lexically), the key must be held,
  // and the stored envelope must still be the one this access was opened or
  // last confirmed with. Throws accessRevoked; a stored envelope that does
  // not decode passes its DecodingError.
  void withJournalKey(const std::filesystem::path& directory) const;
  // Forgets the key; never fails. Waits for a running operation.
  void revoke() noexcept;
  // After a password change elsewhere in this library: unwraps the stored
  // envelope with `password` and adopts it when it wraps the very key held.
  // Throws accessRevoked (revoked, no envelope, or another key) or the
  // envelope's CryptoError (wrongPassword, malformed).
  void acceptPasswordRewrap(std::string_view password);
  // Runs body(key) with the key lock held; throws accessRevoked without a key.
  template <class Body>
  auto withKey(Body&& body) const {
    std::lock_guard lock(keyMutex_);
    if (!key_) throw NotePrivacyError(NotePrivacyError::Kind::accessRevoked);
    const SymmetricKey key = *key_;
    return body(key);
  }

  // ---- Reading ----
  // The note with its plain text: a plain note unchanged, a locked note with
  // its payload's text in `text`; nothing for a missing note. Throws
  // accessRevoked (even for plain or missing notes once revoked), and what
  // openPayload throws.
  [[nodiscard]] std::optional<Note> note(std::string_view id) const;

  // Opens and checks a locked row's payload: invalidPayload for a row that is
  // not locked or has no payload, another version, an attachment id or stored
  // name that is not a UUID (+ ".qch"); CryptoError (tampered for a wrong key
  // or a payload copied from another note); AttachmentFiles::FileError for an
  // attachment name that is no valid file name; DecodingError.
  [[nodiscard]] static LockedNotePayload openPayload(const Note& note, const SymmetricKey& key);

  // The files of the note's attachment folder by name (empty when there is no
  // folder). invalidPayload when the folder is a symbolic link or holds
  // anything but regular files; FileError for an id that is no file name.
  [[nodiscard]] std::map<std::string, std::filesystem::path> attachmentFolderFiles(std::string_view noteId) const;

  // ---- Locking and unlocking ----
  // Both hold the key lock throughout. One write commits the note's new form
  // with its marker (LockedNoteRows.h): for a lock the text goes into a sealed
  // payload, every file of the note's attachment folder is sealed under its
  // stored name ("<attachment id>.qch") into the staging area, the rows get
  // the stored names, snapshots are sealed and the rows derived from the
  // text are deleted; an unlock does the reverse. After the commit the
  // staged files are installed and the cleanup (NotePrivacy) runs; its
  // failure is thrown although the note is already in its new form (the
  // marker keeps the cleanup pending). Any failure before the commit changes
  // nothing.
  //
  // lock: locking a locked note only proves the key (CryptoError::tampered
  // for another key) and runs the pending cleanup. Throws accessRevoked,
  // StoreError::noteNotFound, cleanupPending, pendingEdits (an open editing
  // session, or journal edits not in the database), pendingAttachments,
  // invalidPayload (the folder holds a link or a folder), crypto, file and
  // database errors, and the cleanup's errors.
  void lock(std::string_view noteId) const;
  // The same, and attachmentMissing(name) when a sealed file the payload
  // names is gone; invalidPayload for a plain note; a sealed file that does
  // not verify fails the whole unlock. Snapshots that do not open are dropped
  // and logged.
  void removeLock(std::string_view noteId) const;

  // pendingEdits when the journal folder holds edits of the note that are not
  // in the database: a non-empty "<id>.jsonl", or any "<id>.*" whose name
  // contains ".unreplayed". Listing failures pass on.
  void requireNoPendingJournal(std::string_view noteId) const;

 private:
  [[nodiscard]] AttachmentFiles attachmentFiles() const;
  void lockBody(const std::string& noteId, const SymmetricKey& key, const AttachmentFiles& files,
                std::optional<AttachmentFiles::Staged>& staged, Database& db) const;
  [[nodiscard]] std::int64_t removeLockBody(const std::string& noteId, const SymmetricKey& key,
                                            const AttachmentFiles& files,
                                            std::optional<AttachmentFiles::Staged>& staged, Database& db) const;
  void finishCleanup(std::string_view noteId) const;

  // Constant after construction.
  const NoteStore store_;
  const PrivacyEnvironment environment_;

  mutable std::mutex keyMutex_;
  std::optional<SymmetricKey> key_;  // guarded by keyMutex_

  mutable std::mutex envelopeMutex_;
  std::optional<CryptoEnvelope> envelopeAtUnlock_;  // guarded by envelopeMutex_
};

}  // namespace ravo
