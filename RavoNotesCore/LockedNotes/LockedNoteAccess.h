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
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Attachments/AttachmentSourceGuard.h"
#include "RavoNotesCore/Crypto/CryptoEnvelope.h"
#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/LockedNotes/LockedNotePayload.h"
#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "RavoNotesCore/Store/BrowserRecovery.h"
#include "RavoNotesCore/Store/JournalRecoveryGeneration.h"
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
  // One write of the store with the key lock held throughout, for work that
  // seals or removes with the notes key: `directory` must be the library's
  // journal folder (compared lexically), the key must be held, and inside
  // the write the stored envelope must still be the one recorded at unlock.
  // Throws accessRevoked; an error of the body rolls the write back.
  void protectedWrite(const std::filesystem::path& directory,
                      const std::function<void(Database&, const SymmetricKey&)>& body) const;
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

  // ---- Editing ----
  // Each holds the key lock for its whole write and keeps what it writes
  // sealed. Common failures: accessRevoked; StoreError::noteNotFound;
  // invalidPayload (the note is not locked, or its payload is not valid) or
  // what openPayload throws.
  //
  // The revision-checked text update of an editing session: the new text
  // (line endings normalised) goes into the payload; title, title key, tags
  // and note type are written in the clear, modifiedAt is `now` in whole
  // milliseconds and the revision grows by 1. Names the text refers to that
  // the note has never had get an attachment id (and a row, without a file).
  // cleanupPending; StoreError::revisionConflict with the stored revision.
  // Returns the row with the plain text in `text`.
  Note updateText(std::string_view id, std::string_view text, std::int64_t expectedRevision, Date now) const;
  // A new locked note holding `text`, with copies of the source's sealed
  // files re-sealed under new attachment ids. The conflict copy is placed
  // like its source (creation date, location, global pin, fitting tag pins)
  // and takes over an import record of exactly its text; the note from a
  // selection is a new note in notes. attachmentMissing (carrying the old
  // stored name) when a sealed file of the source is gone; the CryptoError of
  // a source file that does not verify. Nothing is created on failure.
  Note createConflictCopy(std::string_view of, std::string_view text, Date now) const;
  Note createFromSelection(std::string_view of, std::string_view text, Date now) const;
  // Keeps text the editor still held after a failed commit in a locked
  // recovery note whose id derives from the note id, the base revision, the
  // text and the key, so a repeated call finds the note made before (created
  // false). accessRevoked also when the stored envelope is no longer the one
  // this access was opened with; FileOperationError writeNoPermission when
  // the source note is plain (the protected form seals the text anyway),
  // writeFileExists when the id is taken by a note that cannot be reused,
  // writeUnknown when the note read back after the write does not hold it.
  BrowserRecoveryResult preserveBrowserRecovery(std::string_view noteId, std::string_view text,
                                                std::int64_t baseRevision, Date now) const;
  BrowserRecoveryResult preserveProtectedBrowserRecovery(std::string_view noteId, std::string_view text,
                                                         std::int64_t baseRevision, Date now) const;
  // The same for a journal whose note is missing or changed, with the
  // generation record of `context` (JournalRecoveryGeneration.h).
  BrowserRecoveryResult restoreMissingJournalText(std::string_view noteId, std::string_view text,
                                                  std::int64_t baseRevision, Date now,
                                                  const JournalRecoveryContext& context) const;

  // ---- Attachments ----
  // The add operations seal the content under a new stored name into the
  // staging area, and commit the payload (the note's revision grows by 1;
  // modifiedAt, the title and the text stay) and rows in one write; the
  // sealed files are installed after it. The name is the proposed one made
  // usable (attachments::usableName) and numbered ("photo 2.png") past the
  // names the note has. A new name stays marked deleted until the text refers
  // to it. Failures: the common ones, cleanupPending and pendingAttachments
  // (also reported after the commit when either remains), file errors of
  // the input; a failure before the commit changes nothing.
  std::string addAttachment(std::string_view data, std::string_view filename, std::string_view noteId) const;
  // The file is read and sealed in 64 KiB pieces; its last path component
  // is the proposed name.
  std::string addAttachment(const std::filesystem::path& file, std::string_view noteId) const;
  // One name per input, in input order; an empty list returns at once, even
  // through a revoked access. With a guard, the source attachment it names
  // must still be as the caller saw it (AttachmentSourceGuard::Failure
  // changed; attachmentTooLarge when its plain size is above maximumBytes).
  std::vector<std::string> addAttachments(const std::vector<ImportedAttachment>& inputs, std::string_view noteId,
                                          const std::optional<AttachmentSourceGuard>& guard = std::nullopt) const;
  // Reads (by any spelling of the name with the same name key). The common
  // failures, attachmentMissing (no such attachment, or its sealed file is
  // gone), and the CryptoError of a damaged, cut or misplaced sealed file.
  // The plain file is written atomically: a failure leaves `output` as it was.
  // Write it only into a private (0700) folder.
  void decryptAttachment(std::string_view name, std::string_view noteId, const std::filesystem::path& output) const;
  // From the sealed file's length alone; nothing is decrypted.
  [[nodiscard]] std::uint64_t attachmentSize(std::string_view name, std::string_view noteId) const;
  // attachmentTooLarge, before decrypting, above maximumBytes (equal passes).
  [[nodiscard]] SecureBytes attachmentData(std::string_view name, std::string_view noteId,
                                           std::uint64_t maximumBytes) const;

 private:
  [[nodiscard]] AttachmentFiles attachmentFiles() const;
  void lockBody(const std::string& noteId, const SymmetricKey& key, const AttachmentFiles& files,
                std::optional<AttachmentFiles::Staged>& staged, Database& db) const;
  [[nodiscard]] std::int64_t removeLockBody(const std::string& noteId, const SymmetricKey& key,
                                            const AttachmentFiles& files,
                                            std::optional<AttachmentFiles::Staged>& staged, Database& db) const;
  void finishCleanup(std::string_view noteId) const;
  [[nodiscard]] Note copyNote(std::string_view source, std::string_view text, Date now, bool conflictCopy) const;
  [[nodiscard]] BrowserRecoveryResult preserveRecovery(std::string_view noteId, std::string_view text,
                                                       std::int64_t baseRevision, Date now, bool protectedSource,
                                                       const JournalRecoveryContext* context) const;
  // The frame of the add operations: key rule, one write that opens the
  // payload, checks pending work, runs body(key, files, payload, staged, db)
  // (which stages the sealed files and updates the payload's maps) and then
  // records the batch, rewrites the rows and the sealed payload; install
  // after the commit, and the pending-work check once more.
  template <class Body>
  auto addingAttachments(std::string_view noteId, Body&& body) const;
  [[nodiscard]] std::string addOne(std::string_view noteId, std::string_view proposed,
                                   const std::function<void(const SymmetricKey&, const std::string& stored,
                                                            const std::filesystem::path& output)>& seal) const;
  void checkSource(const AttachmentSourceGuard& guard, const std::string& noteId, const LockedNotePayload& payload,
                   const SymmetricKey& key, Database& db) const;
  // The sealed file of the attachment with that name key, and its stored
  // name. attachmentMissing carrying `name`.
  [[nodiscard]] std::pair<std::filesystem::path, std::string> locateAttachment(std::string_view name,
                                                                               std::string_view noteId,
                                                                               const SymmetricKey& key) const;

  // Constant after construction.
  const NoteStore store_;
  const PrivacyEnvironment environment_;

  mutable std::mutex keyMutex_;
  std::optional<SymmetricKey> key_;  // guarded by keyMutex_

  mutable std::mutex envelopeMutex_;
  std::optional<CryptoEnvelope> envelopeAtUnlock_;  // guarded by envelopeMutex_
};

}  // namespace ravo
