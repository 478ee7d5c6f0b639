#pragma once
// Whether a note's journal files must stay in the journal folder because
// they can still give the note's text back, or may be set aside into the
// quarantine, and for what reason.
//
// The files considered for a note id N are "N.jsonl<suffix>" (journals) and
// "N.base<suffix>" (bases), where the suffix is one that
// JournalRecoveryFiles::isUnreplayedJournalSuffix accepts. A matching pair is
// exactly one journal and one base with the same suffix.
//
// Only reads, through the FileSystem handed in; every file is read as a
// regular file (opened without following a link, checked on the descriptor)
// of at most 64 MiB. Stateless; may be called from any thread.
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {

class LockedNoteAccess;

namespace JournalQuarantineEligibility {

enum class Reason {
  damaged,    // the matching pair gives no text (does not verify, or replay fails)
  mixed,      // the matching pair holds sealed and plain records
  ambiguous,  // no matching pair, and none or five or more combinations replay
};
[[nodiscard]] std::string_view reasonName(Reason reason);

struct Assessment {
  enum class Kind {
    none,              // no journal or base file of the note
    recoverablePlain,  // plain replay gives a text
    requiresKey,       // sealed records, and no access or the matching pair verifies
    eligible,          // may be quarantined for `reason`; `names` sorted ascending
  };
  Kind kind = Kind::none;
  Reason reason = Reason::damaged;  // eligible only
  std::vector<std::string> names;   // eligible only

  static Assessment eligibleFor(Reason reason, std::vector<std::string> names) {
    return Assessment{Kind::eligible, reason, std::move(names)};
  }
  friend bool operator==(const Assessment& a, const Assessment& b) {
    if (a.kind != b.kind) return false;
    return a.kind != Kind::eligible || (a.reason == b.reason && a.names == b.names);
  }
};

// Lists `directory` (a listing failure passes on) and assesses that list.
[[nodiscard]] Assessment assess(std::string_view noteId, const std::filesystem::path& directory,
                                const LockedNoteAccess* access, FileSystem& fs = realFileSystem());

// Assesses the candidate names the caller supplies; names of other notes or
// with other suffixes are ignored. Throws FileOperationError readInvalidFileName
// for an id that cannot be part of a file name (empty, "/", "\", a leading
// ".", NUL), readNoSuchFile for a name that is not a regular file,
// readTooLarge above 64 MiB; the errors of the access's journal check
// (NotePrivacyError, DecodingError) and of reading pass on.
[[nodiscard]] Assessment assessFiles(std::string_view noteId, const std::filesystem::path& directory,
                                     const std::vector<std::string>& fileNames, const LockedNoteAccess* access,
                                     FileSystem& fs = realFileSystem());

// For a pair set aside unreplayed: every name must be a journal or base file
// of the note with a non-empty suffix (else readInvalidFileName), and the
// folder must be the access's journal folder when one is given.
[[nodiscard]] Assessment assessMovedAside(std::string_view noteId, const std::filesystem::path& directory,
                                          const std::vector<std::string>& fileNames, const LockedNoteAccess* access,
                                          FileSystem& fs = realFileSystem());

// True when the id may be used inside a journal file name.
[[nodiscard]] bool isUsableNoteId(std::string_view noteId);

}  // namespace JournalQuarantineEligibility
}  // namespace ravo
