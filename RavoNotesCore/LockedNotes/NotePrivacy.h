#pragma once
// NotePrivacy: the notes password. Whether one is set, its hint, setting,
// changing and deleting it, and opening access to locked notes from the
// password or from a key the application cached.
//
// The vault key never reaches the database in the clear: it is wrapped in a
// CryptoEnvelope stored as JSON in the one-row table `crypto_envelope`. A
// password is set exactly when the row exists. Key derivations (slow) run
// outside write transactions; the writes then re-check what they read
// (existence, or the stored envelope compared and swapped), so a concurrent
// change by another thread, process or device is never overwritten.
//
// Holds no state beyond the store; may be used from any thread. Database,
// decoding (a stored envelope that does not decode) and file errors pass on.
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "RavoNotesCore/Crypto/CryptoEnvelope.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class Database;

struct NotePasswordResetStatus {
  bool hasPassword = false;
  std::int64_t lockedNotes = 0;   // notes with isLocked = 1, in every location
  std::int64_t trashedNotes = 0;  // notes in the trash
  [[nodiscard]] bool canReset() const { return hasPassword && lockedNotes == 0 && trashedNotes == 0; }
  friend bool operator==(const NotePasswordResetStatus&, const NotePasswordResetStatus&) = default;
};

// Why deletePassword refused.
class NotePasswordResetError : public Error {
 public:
  enum class Kind { lockedNotesRemain, trashNotEmpty };
  explicit NotePasswordResetError(Kind kind) : kind(kind) {}
  [[nodiscard]] std::string description() const override;
  Kind kind;
  friend bool operator==(const NotePasswordResetError& a, const NotePasswordResetError& b) { return a.kind == b.kind; }
};

class NotePrivacy {
 public:
  explicit NotePrivacy(NoteStore store, PrivacyEnvironment environment = {})
      : store_(std::move(store)), environment_(std::move(environment)) {}

  [[nodiscard]] bool hasPassword() const;
  [[nodiscard]] std::optional<CryptoEnvelope> envelope() const;
  // The stored hint, cleaned as when it is stored.
  [[nodiscard]] std::optional<std::string> passwordHint() const;

  // Creates the vault key and the first envelope. CryptoError::emptyPassword;
  // NotePrivacyError::passwordAlreadySet (nothing written).
  [[nodiscard]] std::shared_ptr<LockedNoteAccess> setPassword(std::string_view password,
                                                              std::optional<std::string_view> hint,
                                                              RandomSource& random = systemRandom()) const;
  // Re-wraps the vault key under the new password. passwordNotSet;
  // CryptoError::wrongPassword / emptyPassword before any write;
  // accessRevoked when the stored envelope changed meanwhile (nothing written).
  void changePassword(std::string_view oldPassword, std::string_view newPassword, std::optional<std::string_view> hint,
                      RandomSource& random = systemRandom()) const;
  // Opens access with the password. passwordNotSet; CryptoError::wrongPassword
  // or malformed.
  [[nodiscard]] std::shared_ptr<LockedNoteAccess> unlock(std::string_view password) const;
  // Opens access with a key the application cached together with `matching`.
  // accessRevoked when no envelope is stored, the stored one differs from
  // `matching`, or the key is not the one the envelope wraps (checked by the
  // envelope's key check, or else by opening one locked note); a locked note
  // that does not open passes its CryptoError.
  [[nodiscard]] std::shared_ptr<LockedNoteAccess> restoreAccess(const SymmetricKey& vaultKey,
                                                                const CryptoEnvelope& matching) const;

  [[nodiscard]] NotePasswordResetStatus passwordResetStatus() const;
  // Removes the envelope when nothing depends on it, checking in this order:
  // NotePasswordResetError lockedNotesRemain, trashNotEmpty;
  // NotePrivacyError pendingAttachments, pendingEdits, passwordNotSet.
  void deletePassword() const;

  // The stored envelope inside the caller's transaction; nothing when no row.
  [[nodiscard]] static std::optional<CryptoEnvelope> readEnvelope(Database& db);

  // ---- Finishing a lock or unlock ----
  // A lock or unlock commits the note's new form with a marker naming the
  // files its attachment folder keeps (LockedNoteRows.h). The cleanup
  // finishes the file side: it deletes every other file of the folder and,
  // after a lock, the note's thumbnails, its plain journal files and its
  // plain text in backups and in old database pages (a WAL checkpoint), then
  // deletes the marker. Every step can be repeated: a cleanup that failed or
  // was killed is simply run again.
  //
  // Serialised across processes by the lock file ".privacy-cleanup.lock" of
  // the library. Throws cleanupPending (the lock stays taken, staged files of
  // the transition are not installed yet, a locked note's folder holds a file
  // that is not sealed, or the WAL could not be emptied), pendingEdits (the
  // journal holds edits that are not in the database yet), FileWriteError
  // when the lock file cannot be opened, and file, decoding, backup and
  // database errors. A note without a marker is left alone.
  void finishPendingCleanup(std::string_view noteId) const;
  // Every note with a marker, in the order read; the first failure ends the
  // run and the rest stay pending.
  void finishPendingCleanup() const;
  // Up to five runs of finishPendingCleanup(), 200 ms apart while they end in
  // cleanupPending; any other failure ends it at once. CancellationError when
  // `stop` is requested before a run or during a pause.
  void finishPendingCleanupWithRetry(std::stop_token stop = {}) const;

  static constexpr std::string_view cleanupLockName = ".privacy-cleanup.lock";

 private:
  NoteStore store_;
  PrivacyEnvironment environment_;
};

}  // namespace ravo
