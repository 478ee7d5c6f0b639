// Bringing the open sessions and editors in line with a library that changed
// outside them: other processes, sync, and in-app commands that write
// through the store directly.
#include "RavoNotes/AppEnvironment/AppEnvironment.h"
#include "RavoNotes/AppEnvironment/PrivacyErrorCode.h"
#include "RavoNotes/AppEnvironment/SessionEditor.h"
#include "RavoNotes/AppEnvironment/internal/EnvironmentLog.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"

namespace ravo {

using internal::environmentLog;

namespace {

std::string describe(const ExternalChangeOutcome& outcome) {
  switch (outcome.kind) {
    case ExternalChangeOutcome::Kind::unchanged:
      return "unchanged";
    case ExternalChangeOutcome::Kind::adopted:
      return "adopted";
    case ExternalChangeOutcome::Kind::merged:
      return "merged";
    case ExternalChangeOutcome::Kind::conflictCopy:
      return "conflictCopy(" + outcome.noteId + ")";
  }
  return "unknown";
}

}  // namespace

void AppEnvironment::onNoteLockStateChange(std::function<void()> handler) {
  noteLockStateHandlers_.push_back(std::move(handler));
}

void AppEnvironment::noteLockStateDidChange() {
  const auto handlers = noteLockStateHandlers_;
  for (const auto& handler : handlers) {
    try {
      handler();
    } catch (const std::exception& error) {
      environmentLog().error(std::string("a note state handler failed: ") + error.what());
    }
  }
  closeSessionsOfNotesDeletedElsewhere();
  const auto editors = editors_;
  for (const auto& weakEditor : editors) {
    if (const auto editor = weakEditor.lock()) editor->libraryDidChange();
  }
  takeInExternalChanges();
}

void AppEnvironment::takeInExternalChanges() {
  const auto open = sessions_;
  for (const auto& [noteId, session] : open) {
    // An earlier session's outcome may have dropped this one meanwhile.
    if (existingSession(noteId) != session) continue;
    const bool redacted = isKeyed(*session);
    std::optional<std::int64_t> stored;
    try {
      stored = store_.revision(noteId);
    } catch (const std::exception& error) {
      logNoteError("external change failed", noteId, redacted, error);
      continue;
    }
    if (!stored || *stored == session->committedStoreRevision()) continue;
    ++externalChangeCallCount_;
    try {
      const ExternalChangeOutcome outcome = session->handleExternalChange();
      if (outcome.kind != ExternalChangeOutcome::Kind::unchanged) {
        environmentLog().notice("note " + noteId + ": external change " + describe(outcome));
      }
    } catch (const std::exception& error) {
      logNoteError("external change failed", noteId, redacted, error);
    }
  }
}

void AppEnvironment::closeSessionsOfNotesDeletedElsewhere() {
  std::vector<std::string> candidates;
  for (const auto& [noteId, session] : sessions_) {
    try {
      if (!store_.note(noteId)) candidates.push_back(noteId);
    } catch (const std::exception&) {
      // Unreadable is not gone: leave the session alone.
    }
  }
  std::vector<std::string> closable;
  for (const std::string& noteId : candidates) {
    if (rescueUnsavedText(noteId)) closable.push_back(noteId);
  }
  if (closable.empty()) return;
  environmentLog().notice(std::to_string(closable.size()) +
                          " open notes were deleted elsewhere; closing their sessions");
  dropSessionsOfRemovedNotes(closable);
}

bool AppEnvironment::rescueUnsavedText(const std::string& noteId) {
  const std::shared_ptr<NoteSession> open = existingSession(noteId);
  if (!open || open->text() == open->committedText()) return true;
  try {
    if (const auto access = notesAccess()) {
      const BrowserRecoveryResult kept =
          open->wasOriginallyLocked()
              ? access->preserveProtectedBrowserRecovery(noteId, open->text(), open->committedStoreRevision(),
                                                         database_.clock().now())
              : access->preserveBrowserRecovery(noteId, open->text(), open->committedStoreRevision(),
                                                database_.clock().now());
      if (kept.created) conflictCopyCreated(kept.note.id);
    } else {
      // A locked note's text can only be kept sealed, once the notes are unlocked.
      if (open->wasOriginallyLocked()) return false;
      // The session announces a new note to its conflict-copy listeners itself.
      (void)open->preserveBrowserRecoveryResult(open->text(), open->committedStoreRevision());
    }
    unsavedOrphansLogged_.erase(noteId);
    return true;
  } catch (const std::exception& error) {
    if (unsavedOrphansLogged_.insert(noteId).second) {
      environmentLog().notice("unsaved text of a deleted note stays open until it can be saved: " +
                              privacyErrorCode(error));
    }
    return false;
  }
}

std::vector<std::shared_ptr<NoteSession>> AppEnvironment::flushSessionsOf(const std::vector<std::string>& noteIds) {
  std::vector<std::shared_ptr<NoteSession>> affected;
  for (const std::string& noteId : noteIds) {
    if (auto open = existingSession(noteId)) affected.push_back(std::move(open));
  }
  for (const auto& session : affected) (void)flushSession(*session);
  return affected;
}

void AppEnvironment::dropSessionsWhoseNoteIsGone(const std::vector<std::shared_ptr<NoteSession>>& sessions) {
  for (const auto& session : sessions) {
    std::optional<std::int64_t> stored;
    try {
      stored = store_.revision(session->noteId());
    } catch (const std::exception& error) {
      environmentLog().error(std::string("could not check a note after a delete; its session stays: ") + error.what());
      continue;
    }
    if (!stored) dropSession(session);
  }
}

void AppEnvironment::dropSessionsOfRemovedNotes(const std::vector<std::string>& noteIds) {
  dropSessionsWhoseNoteIsGone(flushSessionsOf(noteIds));
}

}  // namespace ravo
