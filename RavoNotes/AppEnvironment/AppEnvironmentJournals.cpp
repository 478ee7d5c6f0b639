// Edits that reached a note's journal but not the database come back at
// launch, after an unlock of the notes and whenever the application becomes
// active: each such journal is replayed through a short-lived session, and
// what a replay cannot bring back goes to the core journal recovery.
#include <algorithm>
#include <system_error>

#include "RavoNotes/AppEnvironment/AppEnvironment.h"
#include "RavoNotes/AppEnvironment/PrivacyErrorCode.h"
#include "RavoNotes/AppEnvironment/internal/EnvironmentLog.h"
#include "RavoNotesCore/Journal/JournalVariantMarkers.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "RavoNotesCore/Recovery/JournalQuarantine.h"

namespace ravo {

using internal::environmentLog;

namespace {

constexpr std::string_view journalExtension = ".jsonl";

// Names in a folder, not recursive; an unreadable folder has none.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

// Failures the journal recovery deals with itself.
bool leftToRecovery(const std::exception& error) {
  const auto* variant = dynamic_cast<const JournalVariantRecoveryError*>(&error);
  if (variant == nullptr) return false;
  using Kind = JournalVariantRecoveryError::Kind;
  return variant->kind == Kind::unavailable || variant->kind == Kind::requiresKey ||
         variant->kind == Kind::partialReplayBlocked;
}

// The note a journal-folder file belongs to: its name up to ".jsonl", then
// up to ".base".
std::string noteIdOfFile(const std::string& name) {
  std::string id = name.substr(0, name.find(".jsonl"));
  return id.substr(0, id.find(".base"));
}

}  // namespace

void AppEnvironment::replayJournals(bool lockedNotes) {
  const std::vector<std::filesystem::path> earlier = unreplayedJournalFiles();
  try {
    finishConfirmedQuarantineMoves();
  } catch (const std::exception&) {
    environmentLog().notice("A confirmed recovery file move needs to finish");
  }
  for (const std::string& name : namesIn(paths_.journal())) {
    if (!name.ends_with(journalExtension)) continue;
    const std::string noteId = name.substr(0, name.size() - journalExtension.size());
    std::error_code error;
    const auto size = std::filesystem::file_size(paths_.journal() / name, error);
    if (error || size < 1) continue;
    if (sessions_.contains(noteId)) continue;  // the open session owns its journal
    const std::optional<Note> note = readNote(noteId);
    if (!note || note->isLocked != lockedNotes) continue;  // a missing note's journal is the recovery's
    replayJournal(noteId, lockedNotes);
  }
  recoverJournals();
  std::vector<std::filesystem::path> movedAside;
  for (const auto& file : unreplayedJournalFiles()) {
    if (std::find(earlier.begin(), earlier.end(), file) == earlier.end()) movedAside.push_back(file);
  }
  journalsMovedAsideAtLaunch_ = std::move(movedAside);
}

void AppEnvironment::replayJournal(const std::string& noteId, bool lockedNotes) {
  std::shared_ptr<NoteSession> replay;
  try {
    replay = makeSession(noteId);  // opening replays the journal
    if (lockedNotes) {
      journalReplayFlush(*replay);
    } else {
      replay->flush();
    }
    existingReplayFailureIDs_.erase(noteId);
  } catch (const std::exception& error) {
    if (replay) forgetSession(*replay);
    if (!leftToRecovery(error)) {
      existingReplayFailureIDs_.insert(noteId);
      environmentLog().error("journal replay of note " + noteId + " failed: " + privacyErrorCode(error));
    }
    return;
  }
  forgetSession(*replay);
  try {
    replay->invalidate();
  } catch (const std::exception& error) {
    logNoteError("close failed", noteId, lockedNotes, error);
  }
}

void AppEnvironment::recoverJournals() {
  closeSessionsOfNotesDeletedElsewhere();
  const std::set<std::string> live = NoteSession::liveSessionIDs(paths_.journal());
  JournalRecoveryCoordinator::Report report;
  try {
    const std::shared_ptr<const LockedNoteAccess> access = notesAccess();
    report = JournalRecoveryCoordinator::recover(store_, access.get(),
                                                 {live, live, existingReplayFailureIDs_, allowSealedJournalMoveAside_});
  } catch (const std::exception& error) {
    journalRecoveryUncommitted_ = true;
    environmentLog().error("journal recovery could not run: " + privacyErrorCode(error));
    return;
  }
  recoveredSingleJournals_.clear();
  for (auto& single : report.singles) {
    recoveredSingleJournals_.push_back(
        {std::move(single.sourceID), std::move(single.suffix), std::move(single.note), std::move(single.retirement)});
  }
  recoveredVariantGroups_.clear();
  for (auto& variant : report.variants) {
    recoveredVariantGroups_.push_back(
        {std::move(variant.sourceID), std::move(variant.notes), std::move(variant.retirement)});
  }
  variantQuarantineFiles_.clear();
  for (const std::string& name : report.quarantineFiles) variantQuarantineFiles_[noteIdOfFile(name)].push_back(name);
  keyUnavailableJournalFiles_ = {report.keyUnavailableFiles.begin(), report.keyUnavailableFiles.end()};
  journalKeyState_ = report.keyState;
  journalRecoveryUncommitted_ = report.hasUncommittedRecovery;
  variantRetryNoteIDs_ = std::move(report.failedSourceIDs);
  markerMoveNames_ = std::move(report.markerMoves);
}

std::vector<std::filesystem::path> AppEnvironment::unreplayedJournalFiles() const {
  std::vector<std::string> names = namesIn(paths_.journal());
  std::erase_if(names, [](const std::string& name) { return name.find(".jsonl.unreplayed") == std::string::npos; });
  std::sort(names.begin(), names.end());
  std::vector<std::filesystem::path> files;
  for (const std::string& name : names) files.push_back(paths_.journal() / name);
  return files;
}

void AppEnvironment::finishConfirmedQuarantineMoves() {
  // A move checks the live sessions; with any open it could not be sure.
  if (!sessions_.empty()) throw JournalVariantRecoveryError(JournalVariantRecoveryError::Kind::unavailable);
  const std::filesystem::path quarantine = JournalQuarantine::quarantineRoot(paths_.root());
  if (!std::filesystem::is_directory(quarantine)) return;
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(quarantine)) entries.push_back(entry.path());
  for (const auto& entry : entries) {
    if (!std::filesystem::exists(entry / JournalQuarantine::confirmationFileName) ||
        std::filesystem::exists(entry / JournalQuarantine::completedFileName)) {
      continue;
    }
    JournalQuarantine::resumeConfirmed(JournalQuarantine::confirmed(paths_.root(), entry), store_);
  }
  for (const std::string& noteId : JournalVariantRecovery::abortedNoteIDs(store_)) {
    if (JournalVariantRecovery::abortedSourceFiles(noteId, store_).empty()) {
      JournalVariantRecovery::clearResolvedAbortedSourceFiles(noteId, store_);
    }
  }
}

void AppEnvironment::notesWillRelock() {
  const auto open = sessions_;
  for (const auto& [noteId, session] : open) {
    if (isKeyed(*session)) (void)flushSession(*session);
  }
}

void AppEnvironment::notesDidRelock() {
  const auto open = sessions_;
  for (const auto& [noteId, session] : open) {
    if (isKeyed(*session)) dropSession(session);
  }
}

void AppEnvironment::notesDidUnlock() {
  replayJournals(true);
}

}  // namespace ravo
