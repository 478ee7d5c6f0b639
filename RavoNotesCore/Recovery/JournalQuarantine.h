#pragma once
// Setting aside journal files that no recovery can use, unchanged, after the
// user confirmed it.
//
// Layout below the library root:
//   "Recovery/Quarantine/<folder>/"       one folder per confirmed move (0700)
//     ".confirmation.json"                the record: every file and its identity
//     ".completed"                        "complete-v1" once every file moved
//     <each moved file, its name unchanged>
// A folder is named by the UTC time of the confirmation and 8 random
// lowercase hex digits ("20261216T093005Z-1a2b3c4d"); a UUID text is
// accepted too.
//
// Record (compact JSON, keys in this order, absent optionals left out):
//   {"version":1,"entries":[{"name":..,"identity":{"device":..,"inode":..,
//    "size":..,"seconds":..,"nanos":..},"damagedMarker":true?,"boundMarker":true?}],
//    "variant":{...}?}
//
// Crash safety. The folder and the record are durable before the first file
// moves; each file then moves with an exclusive rename (never replacing
// anything), and both folders are synced before the next. The quarantine
// folder is synced before the journal folder, so a power loss between the two
// syncs can leave the file under both names (one file, two names) but never
// under neither; resuming drops the journal folder's name of such a file.
// ".completed" is written last. Whatever state a crash leaves, resuming from
// the record finishes the move; a file is never copied, rewritten or deleted.
//
// Before anything is written, every file must still have the identity
// (device, inode, size, modification time) it had at inspection.
//
// All calls are synchronous; those that consult the session registry (taking
// a NoteStore) run on the main loop. Every file call goes through the
// FileSystem handed in.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Journal/JournalRecoveryFiles.h"
#include "RavoNotesCore/Session/NoteSessionRegistry.h"
#include "RavoNotesCore/Support/Error.h"
#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {

class NoteStore;

class JournalQuarantineError : public Error {
 public:
  enum class Kind {
    invalidPath,  // a folder, file, name or record is not what it must be
    changed,      // something changed since inspection
    io,           // a file-system call failed
  };
  explicit JournalQuarantineError(Kind kind) : kind(kind) {}
  [[nodiscard]] std::string description() const override;
  friend bool operator==(const JournalQuarantineError& a, const JournalQuarantineError& b) { return a.kind == b.kind; }
  Kind kind;
};

namespace JournalQuarantine {

using Identity = JournalRecoveryFiles::FileIdentity;

struct Entry {
  std::string name;
  Identity identity;
  bool damagedMarker = false;
  bool boundMarker = false;
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct VariantBinding {
  std::string sourceID;
  std::string markerName;
  bool movedAside = false;
  std::vector<std::string> sources;
  std::optional<std::string> aborted;
  friend bool operator==(const VariantBinding&, const VariantBinding&) = default;
};

struct Receipt {
  std::int64_t version = 1;
  std::vector<Entry> entries;
  std::optional<VariantBinding> variant;
  friend bool operator==(const Receipt&, const Receipt&) = default;
};
[[nodiscard]] std::string encodeReceipt(const Receipt& receipt);
// Throws DecodingError for a missing key or a value of the wrong type.
[[nodiscard]] Receipt decodeReceipt(std::string_view json);

// What the user is asked to confirm.
struct Selection {
  std::filesystem::path root;  // the library root, lexically normal
  std::vector<Entry> entries;  // in move order
  std::optional<VariantBinding> variant;
  std::optional<NoteSessionFence> variantFence;
  std::set<std::string> abortedNoteIDs;  // a move is refused while one is open
};

struct Confirmation {
  std::filesystem::path root;
  std::filesystem::path directory;  // the quarantine folder
  std::optional<NoteSessionFence> variantFence;
};

inline constexpr std::string_view confirmationFileName = ".confirmation.json";
inline constexpr std::string_view completedFileName = ".completed";
inline constexpr std::string_view completedContent = "complete-v1";

// Not empty, not "." or "..", no "/" or "\", no leading ".", and holding
// ".jsonl" or ".base".
[[nodiscard]] bool isJournalFileName(std::string_view name);
// "<root>/Recovery/Quarantine".
[[nodiscard]] std::filesystem::path quarantineRoot(const std::filesystem::path& libraryRoot);

// ---- Inspection: reads only ----
// Plain journal files, in the caller's order. invalidPath for an empty or
// repeated list, a name that is no journal file name, or a name that is not a
// regular file in the journal folder.
[[nodiscard]] Selection inspect(const std::filesystem::path& libraryRoot, const std::vector<std::string>& fileNames,
                                FileSystem& fs = realFileSystem());
// One damaged recovery marker. invalidPath for a name that is no recovery
// marker name, a file that is not regular or above 64 MiB, or a sound marker;
// changed when the file was replaced while it was judged.
[[nodiscard]] Selection inspectDamagedMarker(const std::filesystem::path& libraryRoot, const std::string& fileName,
                                             FileSystem& fs = realFileSystem());
// A marker: for a variant confirmation marker the variant fallback when it
// can be built; otherwise the damaged-marker selection, and for an
// aborted-variant marker also the journal files of its note, moved before the
// marker (changed while that note is open in a session).
[[nodiscard]] Selection inspectMarker(const NoteStore& store, const std::string& markerName,
                                      FileSystem& fs = realFileSystem());
// The variant fallback: the source files of a confirmed variant retirement
// whose variants were not all saved, then its aborted marker if any, then the
// confirmation marker itself, bound to the variant recovery's record and to
// the note's editing sessions at this moment (a fence). Main loop only.
// invalidPath for a marker that is not such a marker's file, sources that
// are all sound bases (the variant recovery can rebuild from them) or none;
// changed when the marker was replaced meanwhile; JournalProtectionError
// keyRequired for a sealed base; the variant recovery's own refusals.
[[nodiscard]] Selection inspectVariantFallback(const NoteStore& store, const std::string& markerName,
                                               FileSystem& fs = realFileSystem());

// ---- Confirmation and move ----
// Called after each entry's file has moved and both folders are synced, with
// the entry's index; a throw stops the move there.
using AfterMove = std::function<void(std::size_t index)>;

// Checks every identity again, then makes the quarantine folder and its
// record durable; moves nothing. invalidPath for a variant selection.
[[nodiscard]] Confirmation confirm(const Selection& selection, FileSystem& fs = realFileSystem());
// The same for a variant fallback: inside one write, the binding and the
// session fence must still hold (changed otherwise). The confirmation carries
// the fence.
[[nodiscard]] Confirmation confirmVariantFallback(const Selection& selection, const NoteStore& store,
                                                  FileSystem& fs = realFileSystem());
// Confirms and moves; returns the quarantine folder. A variant fallback ends
// the note's editing sessions that the fence still covers (manual rule).
[[nodiscard]] std::filesystem::path moveAfterConfirmation(const Selection& selection, const NoteStore& store,
                                                          FileSystem& fs = realFileSystem());
// Rebuilds a confirmation from a folder in "Recovery/Quarantine" (invalidPath
// for any other folder, a name of another form or missing library folders).
[[nodiscard]] Confirmation confirmed(const std::filesystem::path& libraryRoot, const std::filesystem::path& directory,
                                     FileSystem& fs = realFileSystem());
// Finishes a plain move from its record; nothing when it is complete.
void resume(const Confirmation& confirmation, FileSystem& fs = realFileSystem(), const AfterMove& afterMove = {});
// Finish a variant move inside one write, after the binding was checked
// again against both folders. Manual: the confirmation's fence must still
// hold, and the sessions it covers are ended (changed without a fence,
// NoteSessionFenceError stale when it no longer holds). Automatic: changed
// while the note has a live session.
void resumeVariantFallback(const Confirmation& confirmation, const NoteStore& store, FileSystem& fs = realFileSystem(),
                           const AfterMove& afterMove = {});
void resumeVariantFallbackAutomatically(const Confirmation& confirmation, const NoteStore& store,
                                        FileSystem& fs = realFileSystem(), const AfterMove& afterMove = {});
// Finishes the move the folder's record describes (a variant move with the
// automatic rule).
void resumeConfirmed(const Confirmation& confirmation, const NoteStore& store, FileSystem& fs = realFileSystem(),
                     const AfterMove& afterMove = {});

// Every quarantine folder with a record but no ".completed", each resumed in
// name order. Returns the first failure's description, if any; the others are
// still tried.
[[nodiscard]] std::optional<std::string> resumeUnfinishedMoves(const NoteStore& store,
                                                               FileSystem& fs = realFileSystem());

// The base sentence, and for files whose notes key is missing the warning
// that they stay encrypted.
[[nodiscard]] std::string confirmationMessage(std::string_view base, bool includesUnavailableKeyFiles);

}  // namespace JournalQuarantine
}  // namespace ravo
