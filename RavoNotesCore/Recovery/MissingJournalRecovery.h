#pragma once
// Journals whose note no longer exists: replayed into a recovered note, and
// their files removed ("retired") only once that note is stored.
//
// A pair is "<noteId>.jsonl<suffix>" and "<noteId>.base<suffix>" in the
// journal folder. Its recovery state (which note received its text, and
// digests of the content) lives in the `setting` row generationKey(), so a
// second recovery of the same content finds the same note instead of making
// another one.
//
// Every removal first writes a retirement marker (RecoveryMarkers.h names
// it) that records marker digests of the content that may go, durably; files
// go journal first, base second, marker last, each followed by a folder sync,
// and each file only while its digest still matches. finishRetirements()
// completes at the next launch whatever a crash cut short:
//
//   step                      on disk after a crash       next launch
//   recovered note stored     journal, base               recovered again: same note
//   marker written            marker, journal, base       journal, base, marker removed
//   journal removed           marker, base                base, marker removed
//   base removed              marker                      marker removed
//
// With an access to locked notes at hand, recovered notes are locked notes
// sealed with the notes key and digests are keyed with it; without one,
// plain recovery notes are written only in a library that shows no trace of
// note locking (else JournalProtectionError keyRequired).
//
// Digests are journalFileDigest over whole files with the note id as salt,
// and one of three labels (recovery state, removal check, marker), keyed
// with the notes key for locked notes.
//
// File work goes through the FileSystem handed in; database work through the
// store. Synchronous; the digest cache is the only shared state (own lock).
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Journal/JournalRecoveryFiles.h"
#include "RavoNotesCore/Session/NoteSessionRegistry.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Support/Error.h"
#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {

class Database;
class DatabasePool;
class LockedNoteAccess;

class RetirementError : public Error {
 public:
  enum class Kind { changed };
  explicit RetirementError(Kind kind = Kind::changed) : kind(kind) {}
  [[nodiscard]] std::string description() const override;
  Kind kind;
};

namespace MissingJournalRecovery {

using Digest = std::array<std::uint8_t, 32>;

// "journal.recovery.generation." + pair hash.
[[nodiscard]] std::string generationKey(std::string_view noteId, std::string_view suffix);

struct Candidate {
  std::string noteId;
  std::string suffix;
  friend bool operator==(const Candidate&, const Candidate&) = default;
};
// Notes with exactly one non-empty journal and exactly one base, with the
// same accepted suffix. Throws the listing error.
[[nodiscard]] std::vector<Candidate> candidates(const std::filesystem::path& directory,
                                                FileSystem& fs = realFileSystem());

// The retirement marker.
struct Marker {
  std::string noteId;
  std::string suffix;
  std::string recoveryId;
  std::vector<std::uint8_t> journalHash;  // empty for a lone base
  std::vector<std::uint8_t> baseHash;
  bool isProtected = false;
  friend bool operator==(const Marker&, const Marker&) = default;
};
[[nodiscard]] std::string encodeMarker(const Marker& marker);
// Throws DecodingError.
[[nodiscard]] Marker decodeMarker(std::string_view bytes);
// Atomic and durable (file and folder synced) on return.
void writeMarker(const Marker& marker, const std::filesystem::path& path, FileSystem& fs = realFileSystem());

struct Retirement {
  NoteStore store;
  std::filesystem::path journal;
  std::filesystem::path base;
  Digest journalHash{};  // removal digests of the recovered content
  Digest baseHash{};
  std::string noteId;
  std::string suffix;
  std::string recoveryId;
  bool isProtected = false;
};

struct RecoveredJournal {
  Note note;
  bool created = false;
  Retirement retirement;
};

// Replays the pair into a stored note. Throws FileOperationError
// readCorruptFile (the note exists, the pair is no candidate, no entry),
// readNoSuchFile (a file is not regular), writeUnknown (a file changed
// meanwhile; the note stays); JournalProtectionError keyRequired (sealed, or the library has a notes
// lock) and missingBase; store, file and replay errors.
[[nodiscard]] RecoveredJournal recover(std::string_view noteId, const std::filesystem::path& directory,
                                       std::string_view suffix, const NoteStore& store, const LockedNoteAccess* access,
                                       const std::optional<std::string>& avoidingRecoveryID,
                                       FileSystem& fs = realFileSystem());

// A base whose journals are empty or gone: its text stored as a note, then
// the base (and the note's empty set-aside journals) retired.
void recoverLoneBase(std::string_view noteId, std::string_view suffix, const std::filesystem::path& directory,
                     const NoteStore& store, const LockedNoteAccess* access, FileSystem& fs = realFileSystem());

// Removes a recovered pair once its note is stored, while both files still
// hold the recovered content. Throws RetirementError, JournalProtectionError
// keyRequired, NotePrivacyError accessRevoked, FileOperationError writeUnknown
// (a folder sync failed) and file errors; a failure after the marker leaves
// the rest to finishRetirements().
void removeLeftover(const Retirement& retirement, const LockedNoteAccess* access, FileSystem& fs = realFileSystem());

// At launch: every retirement marker finished or abandoned, and every lone
// base recovered and retired, except for notes in `excluding` (returned when
// work for them was found). Throws the first error met, after all the rest.
std::set<std::string> finishRetirements(const std::filesystem::path& directory, const NoteStore& store,
                                        const LockedNoteAccess* access, const std::set<std::string>& excluding,
                                        FileSystem& fs = realFileSystem());

// Inside a write: the pair's note is still missing and the recovery note
// exists, undeleted (RetirementError); a locked recovery note needs
// `allowProtected` (JournalProtectionError keyRequired).
void checkRetirementTargets(Database& db, std::string_view noteId, std::string_view recoveryId, bool allowProtected);

// ---- Discarding protected pairs of missing notes ----
// When the notes password is reset, sealed pairs of missing notes can never
// be read again. They are discarded in three steps, each re-checking what the
// step before saw: prepareDiscard records the pair (nothing changes),
// validateDiscardsAndInvalidate checks every token of a plan and ends the
// plan's editing sessions, discardLeftoverAfterConfirmation removes one pair
// behind a durable discard marker:
//
//   step                      on disk after a crash       next launch
//   marker written            marker, journal, base       journal, base, marker removed
//   journal removed           marker, base                base, marker removed
//   base removed              marker                      marker removed
//
// A file is removed only while it keeps its recorded identity and protected
// form; finishDiscards (run by finishRetirements) completes a cut-short
// discard from its marker.

using FileIdentity = JournalRecoveryFiles::FileIdentity;

struct DiscardMarker {
  std::string noteId;
  std::string suffix;
  std::string stateKey;                   // generationKey(noteId, suffix)
  std::optional<std::string> recoveryID;  // of the pair's recorded recovery, if any
  std::optional<std::int64_t> generation;
  FileIdentity journal;
  FileIdentity base;
  friend bool operator==(const DiscardMarker&, const DiscardMarker&) = default;
};
[[nodiscard]] std::string encodeDiscardMarker(const DiscardMarker& marker);
// Throws DecodingError.
[[nodiscard]] DiscardMarker decodeDiscardMarker(std::string_view bytes);

// Inside the caller's transaction: the marker's own fields agree, its note is
// still missing and the pair's recorded recovery is the one it names.
// RetirementError, DecodingError, database errors.
void validateDiscardMarker(const DiscardMarker& marker, Database& db);
// Atomic, the file synced, then the folder (FileOperationError writeUnknown
// when the folder cannot be synced).
void writeDiscardMarker(const DiscardMarker& marker, const std::filesystem::path& path,
                        FileSystem& fs = realFileSystem());

// True when the whole file is in the sealed form: non-empty, at most 64 MiB,
// every line (journal, "QJE1:" ending in a line feed) or the whole content
// (base, "QJB1:") the prefix followed by canonical Base64 of at least 28
// bytes. No seal is opened. FileOperationError readNoSuchFile when the path
// is not a regular file.
[[nodiscard]] bool isProtectedFile(FileSystem& fs, const std::filesystem::path& path, std::string_view prefix);

struct DiscardToken {
  std::shared_ptr<DatabasePool> database;  // compared by identity
  std::filesystem::path directory;
  DiscardMarker marker;
};

// Only for a notes-password reset (`forVaultReset`; RetirementError
// otherwise): the note is missing, the pair is a candidate and wholly
// protected. Writes nothing.
[[nodiscard]] DiscardToken prepareDiscard(std::string_view noteId, std::string_view suffix, const NoteStore& store,
                                          bool forVaultReset, FileSystem& fs = realFileSystem());
// In one write: the fence still holds (NoteSessionFenceError stale), every
// token still fits the library and its files, the fence's notes are still
// missing (RetirementError); then the fenced sessions are ended. Main loop.
void validateDiscardsAndInvalidate(const std::vector<DiscardToken>& tokens, const NoteStore& store,
                                   const NoteSessionFence& fence, FileSystem& fs = realFileSystem());
// Removes one prepared pair. RetirementError, FileOperationError
// readNoSuchFile and writeUnknown, removal errors; after the marker, the
// rest is finished at the next launch.
void discardLeftoverAfterConfirmation(const DiscardToken& token, const NoteStore& store,
                                      FileSystem& fs = realFileSystem());
// At launch: every discard marker completed, except for notes in `excluding`
// (returned when they have one). Throws the first error, after all markers.
std::set<std::string> finishDiscards(const std::filesystem::path& directory, const NoteStore& store,
                                     const std::set<std::string>& excluding, FileSystem& fs = realFileSystem());

// What a notes-password reset discards: every protected pair of a missing
// note, and the notes that exist only in an open editor.
struct ResetDiscardPlan {
  struct Item {
    std::string noteID;
    std::string suffix;
    DiscardToken token;
  };
  std::vector<Item> items;
  std::vector<std::string> ramOnlyNoteIDs;  // ascending
  NoteSessionFence sessionFence;
  // The ids of both lists, once each, ascending.
  [[nodiscard]] std::vector<std::string> noteIDs() const;
};
// Main loop. BackupError pendingFiles when the journal folder holds content
// the plan cannot account for (a pair of an existing note, a non-empty
// journal of another kind, a session's note with content on disk) or there
// is nothing to discard; prepareDiscard's errors.
[[nodiscard]] ResetDiscardPlan prepareResetDiscard(const NoteStore& store, FileSystem& fs = realFileSystem());
// The confirmation text for the plan's note ids.
[[nodiscard]] std::string resetWarning(const std::vector<std::string>& noteIDs);

// Forgets every cached digest (tests).
void clearDigestCache();

}  // namespace MissingJournalRecovery
}  // namespace ravo
