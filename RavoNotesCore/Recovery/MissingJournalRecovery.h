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
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Support/Error.h"
#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {

class Database;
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

// Forgets every cached digest (tests).
void clearDigestCache();

}  // namespace MissingJournalRecovery
}  // namespace ravo
