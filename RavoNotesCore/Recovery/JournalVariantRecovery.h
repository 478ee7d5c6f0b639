#pragma once
// Journals of one note that cannot be paired with certainty (several journals
// or bases, journals an earlier recovery set aside, or the files an aborted
// retirement kept) are not guessed at: every plausible pairing is replayed
// into its own "variant" note (at most four), and the source files are
// removed only after the user confirmed the variants.
//
// Records (all in the library, per note id; the id hash is the lowercase hex
// SHA-256 of the id's UTF-8 bytes):
//   setting "journal.variants." + id hash    State: the last recovery of the
//                                            note (generation, sources with
//                                            digests, variant note ids); never
//                                            deleted
//   Journal/.variant-confirm-<id hash>.json  Marker: a confirmed retirement is
//                                            removing the sources
//   Journal/.variant-aborted-<id hash>.json  Aborted: sources a retirement kept
//                                            because the note came back
// JSON: compact objects; byte fields standard Base64 (empty bytes ""); an
// absent optional is left out. Every byte comparison is against bytes this
// code wrote, so key order never matters.
//
// Source digests are journalFileDigest over the whole file with the note id
// as salt and a fixed label; keyed with the notes key for a protected
// recovery, so the digests of locked notes reveal nothing.
//
// Crash safety of a retirement (removeAfterConfirmation, finishPending):
//   1. the confirmation marker is written atomically, synced, folder synced;
//   2. sources go one at a time, journals before bases, each only while its
//      digest matches, each followed by a folder sync;
//   3. the marker goes last, folder synced.
// A marker found at launch is finished by finishPending; if a variant note
// vanished meanwhile, the variants are first rebuilt from the remaining bases
// (only bases can remain, journals go first) and the marker rewritten; if a
// plain recovery's note came back, the remaining sources are listed in an
// aborted marker instead of removed. Every destructive step re-checks, inside
// the database write it runs in, that the recorded state still holds
// (JournalVariantRecoveryError changed otherwise, leaving everything as is).
//
// All calls are synchronous and do their file work through the FileSystem
// handed in. No state is kept between calls.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Journal/JournalVariantMarkers.h"
#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {

class Database;
class LockedNoteAccess;
class NoteStore;
class SymmetricKey;

namespace JournalVariantRecovery {

using Failure = JournalVariantRecoveryError;

struct Source {
  std::string name;                // a file name in the journal folder
  std::vector<std::uint8_t> hash;  // 32 bytes
  friend bool operator==(const Source&, const Source&) = default;
};

struct State {
  std::int64_t generation = 0;
  std::vector<Source> sources;
  std::vector<std::string> ids;
  friend bool operator==(const State&, const State&) = default;
};

struct Marker {
  std::string noteId;
  std::string stateKey;
  std::string stateBytes;  // the state row's value exactly as stored
  std::vector<Source> sources;
  std::vector<std::string> ids;  // the variant notes, 1 to 4
  bool isProtected = false;      // digests keyed; retiring needs the notes key
  // The note's revision when its variants were made; none for a plain
  // recovery (the note was missing).
  std::optional<std::int64_t> sourceRevision;
  // None for a plain recovery, empty for set-aside journals, else the bytes
  // of the aborted marker the recovery started from.
  std::optional<std::string> abortedBytes;
  friend bool operator==(const Marker&, const Marker&) = default;
};

struct Aborted {
  std::string noteId;
  std::vector<std::string> files;
  friend bool operator==(const Aborted&, const Aborted&) = default;
};

// What the caller hands back to remove the sources once the user confirmed.
struct Retirement {
  Marker marker;
  std::filesystem::path directory;  // the journal folder
};

struct Result {
  std::vector<Note> notes;  // in variant order, locked ones with their plain text
  Retirement retirement;
  [[nodiscard]] std::vector<std::string> sourceNames() const;
};

// ---- Names and records ----
[[nodiscard]] std::string stateKey(std::string_view noteId);
[[nodiscard]] std::filesystem::path confirmationMarkerPath(std::string_view noteId,
                                                           const std::filesystem::path& directory);
[[nodiscard]] std::filesystem::path abortedMarkerPath(std::string_view noteId, const std::filesystem::path& directory);
// Not empty, no "/" or "\", not beginning with ".".
[[nodiscard]] bool isValidNoteId(std::string_view noteId);

[[nodiscard]] std::string encodeState(const State& state);
[[nodiscard]] std::string encodeMarker(const Marker& marker);
[[nodiscard]] std::string encodeAborted(const Aborted& aborted);
// Each throws DecodingError for text that is not a record of its kind.
[[nodiscard]] State decodeState(std::string_view bytes);
[[nodiscard]] Marker decodeMarker(std::string_view bytes);
[[nodiscard]] Aborted decodeAborted(std::string_view bytes);

// The bytes of a regular file of at most 64 MiB (a link, a folder or a
// larger file: unavailable); read errors pass through.
[[nodiscard]] std::string readBoundedFile(FileSystem& fs, const std::filesystem::path& path);

// Inside the caller's transaction: the marker's state row, variant notes and
// own fields still agree. Throws changed, DecodingError, database errors.
void verifyRecordedState(const Marker& marker, Database& db);

// Every source of `a` occurs in `b` with the same name and hash.
[[nodiscard]] bool sourcesContained(const std::vector<Source>& a, const std::vector<Source>& b);

// The files named in the note's aborted marker that still exist, in the
// marker's order; empty without a marker. changed for a marker of another
// note or naming a file outside the note's names; unavailable for a marker
// that is not a plain regular file of at most 64 MiB.
[[nodiscard]] std::vector<std::string> abortedSourceFiles(std::string_view noteId, const NoteStore& store,
                                                          FileSystem& fs = realFileSystem());
// Removes the aborted marker once none of its files exists (changed while one
// does); nothing without a marker.
void clearResolvedAbortedSourceFiles(std::string_view noteId, const NoteStore& store,
                                     FileSystem& fs = realFileSystem());

// ---- Recovery ----
// Variant notes of the note's journal files. plain: the note must be
// missing, every journal and base of the note takes part. Moved aside: the
// note must exist, only set-aside files take part. Aborted: the note must
// exist, only the files its aborted marker lists take part. Running again on
// unchanged files returns the same notes; changed files, a deleted variant or
// another number of pairings make a new generation.
//
// Throws Failure: unavailable (invalid id, a file that is not a plain regular
// file of at most 64 MiB), noPairs, tooMany (a fifth pairing), requiresKey
// (sealed content without `access`, or no key in a library with a notes
// password or a pending lock transition), sealedAmbiguous, changed (the note
// or a file is not as read); NotePrivacyError accessRevoked; file and
// database errors.
[[nodiscard]] Result recover(std::string_view noteId, const NoteStore& store, const LockedNoteAccess* access,
                             FileSystem& fs = realFileSystem());
[[nodiscard]] Result recoverMovedAside(std::string_view noteId, const NoteStore& store, const LockedNoteAccess* access,
                                       FileSystem& fs = realFileSystem());
[[nodiscard]] Result recoverAborted(std::string_view noteId, const NoteStore& store, const LockedNoteAccess* access,
                                    FileSystem& fs = realFileSystem());

// ---- Retirement ----
// Called after each source file went and the folder was synced (tests).
using StepHook = std::function<void()>;

// Removes the retirement's sources after the user confirmed the variants.
// Throws changed (wrong folder, a record or source changed), unavailable,
// JournalProtectionError keyRequired (protected without `access`),
// NotePrivacyError accessRevoked, file and database errors. A failure after
// the confirmation marker was written leaves the rest to finishPending.
void removeAfterConfirmation(const Retirement& retirement, const NoteStore& store, const LockedNoteAccess* access,
                             FileSystem& fs = realFileSystem(), const StepHook& afterEach = {});

// At launch: every confirmation marker finished (notes in `excluding` left
// alone) and every aborted marker whose files are gone cleared. Returns the
// excluded notes that have a marker. Tries every marker, then throws the
// first error met.
std::set<std::string> finishPending(const NoteStore& store, const LockedNoteAccess* access,
                                    const std::set<std::string>& excluding, FileSystem& fs = realFileSystem());

// Notes with a confirmation marker, and with an aborted marker, ascending.
// Throw at the first marker that does not read or fit its name.
[[nodiscard]] std::vector<std::string> pendingNoteIDs(const NoteStore& store, FileSystem& fs = realFileSystem());
[[nodiscard]] std::vector<std::string> abortedNoteIDs(const NoteStore& store, FileSystem& fs = realFileSystem());

// Set-aside source files of the last variant recovery of a note that exists
// again, ascending. Empty without a state row or without the note; changed
// while the note's own journal is not idle or the record no longer holds.
[[nodiscard]] std::vector<std::string> restoredSourceLeftovers(std::string_view noteId, const NoteStore& store,
                                                               FileSystem& fs = realFileSystem());

// ---- For the quarantine ----
struct QuarantineBinding {
  std::string noteId;
  bool hasSourceRevision = false;
  std::vector<std::string> existingSources;  // ascending
  std::vector<std::string> sources;          // in the marker's order
  std::optional<std::string> abortedMarkerName;
  std::optional<std::string> abortedBytes;
};
// Inside the caller's transaction: a confirmation marker whose variants were
// not all saved, and the files bound to it. `allowMissingFiles` accepts that
// the sources and the aborted marker already left the journal folder. Throws
// changed, unavailable, DecodingError, database errors.
[[nodiscard]] QuarantineBinding quarantineBinding(std::string_view markerBytes, std::string_view name,
                                                  const std::filesystem::path& directory, Database& db,
                                                  bool allowMissingFiles, FileSystem& fs = realFileSystem());

}  // namespace JournalVariantRecovery
}  // namespace ravo
