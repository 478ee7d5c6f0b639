#pragma once
// The journal step of a launch: finishes what an earlier launch left half
// done, turns the journals crashed sessions left behind into notes, and lists
// what has to wait (for the notes key, for a key sync must bring, for the
// user's confirmation, for a live editing session) in one report.
//
// Order at launch: unfinished quarantine moves are resumed first
// (JournalQuarantine::resumeUnfinishedMoves), then the application replays
// the journals of the notes it can open by opening their sessions, then
// recover() runs once. recover() moves no file itself: recovered pairs are
// retired later from the report's retirements, and files it lists for the
// quarantine move only after the user confirms.
//
// Journals whose pairing is uncertain (several journals or bases, set-aside
// pairs of an existing note, the files an aborted variant retirement kept)
// become variant notes; their sources are retired later from the report's
// variant retirements, once the user confirmed. Variant retirements and
// missing-journal retirements an earlier launch left unfinished are finished
// first, except for notes with a live session.
//
// Main loop only (it consults the session registry); synchronous.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RavoNotesCore/Recovery/JournalVariantRecovery.h"
#include "RavoNotesCore/Recovery/MissingJournalRecovery.h"
#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {

class LockedNoteAccess;
class NoteStore;

namespace JournalRecoveryCoordinator {

enum class KeyState {
  unlockRequired,     // the user can supply the key by unlocking the notes
  waitingForSyncKey,  // sealed content, no notes password here: the key must come through sync
};

struct Single {
  std::string sourceID;
  std::string suffix;
  Note note;
  MissingJournalRecovery::Retirement retirement;  // not run by recover()
};

struct Variants {
  std::string sourceID;
  std::vector<Note> notes;
  JournalVariantRecovery::Retirement retirement;  // not run by recover()
};

struct Report {
  std::vector<Single> singles;               // in the order processed
  std::vector<Variants> variants;            // uncertain pairings first, then aborted retirements
  std::vector<std::string> quarantineFiles;  // may be set aside once confirmed; ascending, no repeats
  std::vector<std::string> keyUnavailableFiles;
  std::optional<KeyState> keyState;
  bool hasUncommittedRecovery = false;       // journal content not yet in a note remains
  std::vector<std::string> failedSourceIDs;  // ascending, no repeats
  std::vector<std::string> markerMoves;      // markers a quarantine selection can be built for now
};

struct Options {
  std::set<std::string> liveSessionIDs;
  std::set<std::string> dirtyLiveSessionIDs;
  std::set<std::string> existingReplayFailureIDs;
  bool allowSealedMoveAside = false;
};

// Throws only when the notes-password or plain-recovery query, the read of
// the note ids or the listing of the journal folder fails; every other
// failure is a field of the report.
[[nodiscard]] Report recover(const NoteStore& store, const LockedNoteAccess* access, const Options& options,
                             FileSystem& fs = realFileSystem());

}  // namespace JournalRecoveryCoordinator
}  // namespace ravo
