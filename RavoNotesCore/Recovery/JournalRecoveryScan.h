#pragma once
// What the launch recovery may do with the journal files an earlier run left
// in the library's journal folder, note by note.
//
// inventory() lists the folder once and groups the journal and base files by
// note id (current and set-aside ones; see JournalRecords.h for the names),
// adds an empty group for every note with a live session, and collects the
// recovery marker names (".retirement-", ".discard-", ".variant-confirm-",
// ".variant-aborted-"). classify() judges every group: the markers that
// belong to its note, the files on disk, and what the quarantine eligibility
// says of their content, giving blockers and one disposition.
//
// A marker belongs to a note when it is a variant marker named by the note's
// id digest (lowercase hex SHA-256 of the id) or a retirement or discard
// marker named by the digest of "<id> NUL <suffix>" of one of its files.
//
// Only reads, through the FileSystem handed in; writes no log line. No state;
// may be called from any thread (the access's key lock is the only lock).
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "RavoNotesCore/Recovery/JournalQuarantineEligibility.h"
#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {

class LockedNoteAccess;

namespace JournalRecoveryScan {

enum class Source { missing, existing, liveSession };
enum class Blocker { unlockRequired, waitingForSyncKey, activeSession, unavailable, ambiguous, pendingMarker };
[[nodiscard]] std::string_view blockerName(Blocker blocker);
enum class Protection { unprotected, locked, waitingForSyncKey, unlocked };

struct File {
  enum class Kind { journal, base };
  std::string name;
  Kind kind = Kind::journal;
  std::string suffix;  // "", ".unreplayed" or ".unreplayed.<n>", as in the name
  friend bool operator==(const File&, const File&) = default;
};

struct Group {
  std::string sourceID;
  bool sourceExists = false;
  bool hasLiveSession = false;
  std::vector<File> files;  // ascending by name
  [[nodiscard]] Source source() const;
  friend bool operator==(const Group&, const Group&) = default;
};

struct Snapshot {
  std::vector<Group> groups;         // ascending by sourceID
  std::vector<std::string> markers;  // ascending
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

struct Disposition {
  enum class Kind { none, single, loneBase, quarantine, variants, existingMovedAside };
  Kind kind = Kind::none;
  std::string suffix;                                                                           // single, loneBase
  JournalQuarantineEligibility::Reason reason = JournalQuarantineEligibility::Reason::damaged;  // quarantine
  std::vector<std::string> names;                                                               // quarantine
  friend bool operator==(const Disposition&, const Disposition&) = default;
};

struct Evaluation {
  std::string sourceID;
  bool sourceExists = false;
  bool hasLiveSession = false;
  std::vector<Blocker> blockers;         // each at most once, in the order found
  Disposition disposition;               // none whenever blockers is not empty
  std::vector<std::string> markerNames;  // ascending
  [[nodiscard]] Source source() const;
};

struct Classification {
  std::vector<Evaluation> groups;  // one per snapshot group, in its order
};

// Throws the folder listing's error (a missing folder included); nothing else.
[[nodiscard]] Snapshot inventory(const std::filesystem::path& directory, const std::set<std::string>& existingNoteIDs,
                                 const std::set<std::string>& liveSessionIDs, FileSystem& fs = realFileSystem());

// Never throws: a failure inside a group becomes its blocker `unavailable`
// (or, for a lone base that does not decode or authenticate, a quarantine).
[[nodiscard]] Classification classify(const Snapshot& snapshot, const std::filesystem::path& directory,
                                      Protection protection, const LockedNoteAccess* access,
                                      const std::set<std::string>& dirtyLiveSessionIDs,
                                      FileSystem& fs = realFileSystem());

// How a name splits into note id, kind and suffix: the first ".jsonl", else
// the first ".base". None for a name with neither, an empty id or a suffix
// recovery does not accept.
struct SplitName {
  std::string noteId;
  File::Kind kind = File::Kind::journal;
  std::string suffix;
};
[[nodiscard]] std::optional<SplitName> splitName(std::string_view name);

// Lowercase hex SHA-256 of the id, and of "<id> NUL <suffix>".
[[nodiscard]] std::string idDigest(std::string_view noteId);
[[nodiscard]] std::string suffixDigest(std::string_view noteId, std::string_view suffix);

}  // namespace JournalRecoveryScan
}  // namespace ravo
