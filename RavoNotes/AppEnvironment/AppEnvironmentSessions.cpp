// The registry of open editing sessions: one per note, shared by every
// window, closed only when nothing needs it and its text is saved.
#include <algorithm>

#include "RavoNotes/AppEnvironment/AppEnvironment.h"
#include "RavoNotes/AppEnvironment/PrivacyErrorCode.h"
#include "RavoNotes/AppEnvironment/SessionEditor.h"
#include "RavoNotes/AppEnvironment/internal/EnvironmentLog.h"
#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "RavoNotesCore/LockedNotes/LockedNoteSessionStore.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Session/DebounceScheduler.h"
#include "RavoNotesCore/Store/NoteFileCleanup.h"

namespace ravo {

using internal::environmentLog;

namespace {

constexpr std::chrono::milliseconds commitDelay{400};

}  // namespace

std::shared_ptr<const LockedNoteAccess> AppEnvironment::notesAccess() const {
  return notesAccess_ ? notesAccess_() : nullptr;
}

std::optional<Note> AppEnvironment::readNote(const std::string& noteId) const {
  try {
    return store_.note(noteId);
  } catch (const std::exception&) {
    return std::nullopt;  // unreadable counts as missing here
  }
}

bool AppEnvironment::isKeyed(const NoteSession& session) const {
  const auto found = bookkeeping_.find(&session);
  return found != bookkeeping_.end() && found->second.keyed;
}

std::shared_ptr<NoteSession> AppEnvironment::session(const std::string& noteId) {
  if (auto open = existingSession(noteId)) return open;
  if (sessionOpenFault) sessionOpenFault(noteId);
  std::shared_ptr<NoteSession> made = makeSession(noteId);
  sessions_[noteId] = made;
  return made;
}

std::shared_ptr<NoteSession> AppEnvironment::existingSession(const std::string& noteId) const {
  const auto found = sessions_.find(noteId);
  return found == sessions_.end() ? nullptr : found->second;
}

std::shared_ptr<NoteSession> AppEnvironment::makeSession(const std::string& noteId) {
  const std::optional<Note> note = readNote(noteId);
  NoteSession::Options options{commitDelay, scheduler_};
  std::shared_ptr<NoteSession> made;
  bool keyed = false;
  if (note && note->isLocked) {
    std::shared_ptr<const LockedNoteAccess> access = notesAccess();
    if (!access) throw StoreError::noteLocked(noteId);
    auto key = std::make_shared<const SymmetricKey>(access->journalKey());
    made = NoteSession::open(noteId, std::make_shared<LockedNoteSessionStore>(std::move(access)), paths_.journal(),
                             std::move(key), std::move(options));
    keyed = true;
  } else {
    made = NoteSession::open(noteId, std::make_shared<PlainNoteSessionStore>(store_), paths_.journal(), nullptr,
                             std::move(options));
  }
  std::weak_ptr<AppEnvironment> weak = weak_from_this();
  const ListenerToken conflict = made->addConflictCopyListener([weak](const std::string& copyId) {
    if (auto self = weak.lock()) self->conflictCopyCreated(copyId);
  });
  bookkeeping_[made.get()] = {conflict, keyed};
  if (made->recoveryConflictCopyId()) conflictCopyCreated(*made->recoveryConflictCopyId());
  return made;
}

bool AppEnvironment::needsUnlock(const std::string& noteId) const {
  const std::optional<Note> note = readNote(noteId);
  return note && note->isLocked && !notesAccess();
}

bool AppEnvironment::flushSession(NoteSession& session) {
  try {
    if (sessionFlushFault) sessionFlushFault(session.noteId());
    session.flush();
    return true;
  } catch (const std::exception& error) {
    environmentLog().error("flush of note " + session.noteId() + " failed: " + privacyErrorCode(error));
    return false;
  }
}

void AppEnvironment::flushAllSessions() {
  const auto open = sessions_;
  for (const auto& [noteId, session] : open) (void)flushSession(*session);
  closeUnshownSessions();
}

void AppEnvironment::setOpenNotes(std::set<std::string> noteIds, WindowIdentity window) {
  if (noteIds.empty()) {
    openNoteIdsByWindow_.erase(window);
  } else {
    openNoteIdsByWindow_[window] = std::move(noteIds);
  }
  closeUnshownSessions();
}

std::set<std::string> AppEnvironment::openNoteIds() const {
  std::set<std::string> all;
  for (const auto& [window, ids] : openNoteIdsByWindow_) all.insert(ids.begin(), ids.end());
  return all;
}

void AppEnvironment::closeUnshownSessions() {
  const std::set<std::string> shown = openNoteIds();
  const auto open = sessions_;
  for (const auto& [noteId, session] : open) {
    if (shown.contains(noteId)) continue;
    if (session->textListenerCount() != 0) continue;
    if (!flushSession(*session)) continue;
    if (session->text() != session->committedText()) continue;  // unsaved text stays open
    unregisterSession(session, true);
    forgetSession(*session);
  }
}

bool AppEnvironment::flushAndCheckSaved(const std::string& noteId) {
  const std::shared_ptr<NoteSession> open = existingSession(noteId);
  if (!open) return true;
  if (!flushSession(*open)) return false;
  return open->text() == open->committedText();
}

std::set<std::string> AppEnvironment::unsavedNoteIDs() const {
  std::set<std::string> unsaved;
  for (const auto& [noteId, session] : sessions_) {
    if (session->text() != session->committedText()) unsaved.insert(noteId);
  }
  return unsaved;
}

void AppEnvironment::unregisterSession(const std::shared_ptr<NoteSession>& session,
                                       bool removeUnreferencedAttachments) {
  const auto found = sessions_.find(session->noteId());
  if (found == sessions_.end() || found->second != session) return;
  sessions_.erase(found);
  // Closing the session ends its hold on the note's attachments; the journal
  // keeps whatever it still has for the next opening.
  try {
    session->invalidate();
  } catch (const std::exception& error) {
    logNoteError("close failed", session->noteId(), isKeyed(*session), error);
  }
  if (removeUnreferencedAttachments)
    (void)NoteFileCleanup(store_).removeUnreferencedAttachments(session->noteId(), {}, database_.clock().now());
}

void AppEnvironment::forgetSession(NoteSession& session) {
  const auto found = bookkeeping_.find(&session);
  if (found == bookkeeping_.end()) return;
  session.removeListener(found->second.conflictListener);
  bookkeeping_.erase(found);
}

void AppEnvironment::dropSession(const std::shared_ptr<NoteSession>& session) {
  const bool keyed = isKeyed(*session);
  unregisterSession(session, false);
  const auto editors = editors_;
  for (const auto& weakEditor : editors) {
    const auto editor = weakEditor.lock();
    if (editor && editor->shownSession() == session) editor->sessionWasDropped(session->noteId(), keyed);
  }
  forgetSession(*session);
  session->removeAllListeners();
}

void AppEnvironment::addEditor(std::weak_ptr<SessionEditor> editor) {
  std::erase_if(editors_, [](const auto& entry) { return entry.expired(); });
  editors_.push_back(std::move(editor));
}

template <class Handler, class... Args>
void AppEnvironment::deliver(std::vector<std::pair<ObserverToken, Handler>>& list, Args&&... args) {
  const auto snapshot = list;
  for (const auto& [token, handler] : snapshot) {
    const bool registered = std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.first == token; });
    if (registered) handler(args...);
  }
}

AppEnvironment::ObserverToken AppEnvironment::addConflictCopyObserver(ConflictCopyObserver handler) {
  const ObserverToken token{++nextObserverId_};
  conflictCopyObservers_.emplace_back(token, handler);
  const std::vector<std::string> queued = std::exchange(pendingConflictCopies_, {});
  for (const std::string& copyId : queued) handler(copyId);
  return token;
}

void AppEnvironment::removeConflictCopyObserver(ObserverToken token) {
  std::erase_if(conflictCopyObservers_, [&](const auto& entry) { return entry.first == token; });
}

AppEnvironment::ObserverToken AppEnvironment::addTagRenameObserver(TagRenameObserver handler) {
  const ObserverToken token{++nextObserverId_};
  tagRenameObservers_.emplace_back(token, std::move(handler));
  return token;
}

void AppEnvironment::removeTagRenameObserver(ObserverToken token) {
  std::erase_if(tagRenameObservers_, [&](const auto& entry) { return entry.first == token; });
}

void AppEnvironment::notifyTagRenamed(const std::string& oldPath, const std::string& newPath) {
  deliver(tagRenameObservers_, oldPath, newPath);
}

void AppEnvironment::conflictCopyCreated(const std::string& copyId) {
  environmentLog().notice("conflict copy " + copyId + " created");
  if (conflictCopyObservers_.empty()) {
    pendingConflictCopies_.push_back(copyId);
    return;
  }
  deliver(conflictCopyObservers_, copyId);
}

void AppEnvironment::logNoteError(std::string_view operation, const std::string& noteId, bool redacted,
                                  const std::exception& error) const {
  // A locked note's error text may quote its content: only the code is logged.
  const std::string detail = redacted ? privacyErrorCode(error) : std::string(error.what());
  environmentLog().error("note " + noteId + ": " + std::string(operation) + ": " + detail);
}

}  // namespace ravo
