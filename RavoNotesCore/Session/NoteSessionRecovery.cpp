// How a note session reconciles itself with what other writers stored, and
// how it replays a journal at opening.
#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Session/DebounceScheduler.h"
#include "RavoNotesCore/Session/NoteSession.h"
#include "RavoNotesCore/Support/FileOperationError.h"
#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/Text/TextKeys.h"
#include "RavoNotesCore/Text/ThreeWayMerge.h"

namespace ravo {
namespace {

const log::Logger& sessionLog() {
  static const log::Logger logger("session");
  return logger;
}

bool isRevisionConflict(const StoreError& error) {
  return error.kind == StoreError::Kind::revisionConflict;
}

}  // namespace

// ---- External changes ----

ExternalChangeOutcome NoteSession::handleExternalChange() {
  if (invalidated_) throw NoteSessionError();
  ExternalChangeOutcome outcome = resolveExternalChange(1);
  rejournalHeldText();
  return outcome;
}

ExternalChangeOutcome NoteSession::resolveExternalChange(int attempt) {
  const std::optional<Note> stored = store_->note(noteId_);
  if (!stored) throw StoreError::noteNotFound(noteId_);
  if (stored->revision == committedStoreRevision_) return ExternalChangeOutcome::unchanged();
  const std::string storedText = TextNormalization::normalizeLineEndings(stored->text);

  // Only the revision moved: commit pending local text against it.
  if (TextNormalization::identical(storedText, committedText_)) {
    committedStoreRevision_ = stored->revision;
    if (TextNormalization::identical(text_, committedText_)) return ExternalChangeOutcome::unchanged();
    try {
      commit(text_, heldRange_, stored->revision);
    } catch (const StoreError& error) {
      if (!isRevisionConflict(error)) throw;
      return retryAfterConflict(attempt, error.current);
    }
    return ExternalChangeOutcome::unchanged();
  }

  // Nothing local is pending: take the stored text over.
  if (TextNormalization::identical(text_, committedText_)) {
    cancelCommit();
    const std::string previous = committedText_;
    committedText_ = storedText;
    committedStoreRevision_ = stored->revision;
    truncateAfterCommit();
    adopt(storedText);
    notifyActivity(NoteSessionActivity::externalChange(previous, storedText, stored->modifiedAt));
    return ExternalChangeOutcome::adopted();
  }

  const MergeResult merged = ThreeWayMerge::merge(committedText_, text_, storedText);
  if (merged.text) {
    const std::string mergedText = *merged.text;
    cancelCommit();
    notifyActivity(NoteSessionActivity::externalChange(committedText_, storedText, stored->modifiedAt));
    std::optional<Range> held;
    if (heldRange_) held = ThreeWayMerge::changeSet(text_, mergedText).mapped(heldRange_->first, heldRange_->second);
    try {
      commit(mergedText, held, stored->revision);
    } catch (const StoreError& error) {
      if (!isRevisionConflict(error)) throw;
      return retryAfterConflict(attempt, error.current);
    }
    adopt(mergedText);
    return ExternalChangeOutcome::merged();
  }

  cancelCommit();
  const Note copy = store_->createConflictCopy(noteId_, storedText, now());
  deliver(conflictCopyListeners_, std::nullopt, copy.id);
  committedText_ = storedText;
  committedStoreRevision_ = stored->revision;
  try {
    commit(text_, heldRange_, stored->revision);
  } catch (const StoreError& error) {
    if (!isRevisionConflict(error)) throw;
    (void)retryAfterConflict(attempt, error.current);
  }
  return ExternalChangeOutcome::conflictCopy(copy.id);
}

ExternalChangeOutcome NoteSession::retryAfterConflict(int attempt, std::int64_t current) {
  if (attempt <= 2) return resolveExternalChange(attempt + 1);
  log("giving up after " + std::to_string(attempt) + " revision conflicts");
  throw StoreError::revisionConflict(current);
}

void NoteSession::adopt(const std::string& newText) {
  const ChangeSet change = ThreeWayMerge::changeSet(text_, newText);
  journalExternalChange(change);
  text_ = newText;
  ++revision_;
  deliver(textListeners_, std::nullopt, text_, change);
}

// Only while the journal holds entries: after a successful commit it is empty.
void NoteSession::journalExternalChange(const ChangeSet& change) {
  if (!journalHasEntries_ || journalBroken_) return;
  if (journal_->isPoisoned()) {
    journalBroken_ = true;
    return;
  }
  try {
    journal_->append(JournalEntry{"external-" + crypto::randomUUID(), revision_, change});
  } catch (const std::exception&) {
    journalBroken_ = true;
    log("could not journal external change");
  }
}

// ---- Browser recovery and discards ----

std::int64_t NoteSession::recoveryBaseRevision(std::string_view text, std::int64_t callerBaseRevision) const {
  return TextNormalization::identical(TextNormalization::normalizeLineEndings(text), text_) ? committedStoreRevision_
                                                                                            : callerBaseRevision;
}

BrowserRecoveryResult NoteSession::preserveBrowserRecoveryResult(std::string_view text, std::int64_t baseRevision) {
  if (invalidated_) throw NoteSessionError();
  if (baseRevision < 0) throw FileOperationError(FileOperationError::Kind::writeUnknown);
  const std::optional<Note> stored = store_->note(noteId_);
  if (stored && !stored->deletedAt && stored->isLocked == originallyLocked_ &&
      TextNormalization::identical(text_, TextNormalization::normalizeLineEndings(text))) {
    return BrowserRecoveryResult{*stored, false};
  }
  BrowserRecoveryResult result =
      store_->preserveBrowserRecovery(noteId_, text, recoveryBaseRevision(text, baseRevision), now());
  if (result.created) deliver(conflictCopyListeners_, std::nullopt, result.note.id);
  return result;
}

std::string NoteSession::preserveBrowserRecovery(std::string_view text, std::int64_t baseRevision) {
  return preserveBrowserRecoveryResult(text, baseRevision).note.id;
}

void NoteSession::discardPendingJournalAfterConfirmation(std::int64_t expectedRevision) {
  if (invalidated_) throw NoteSessionError();
  if (expectedRevision != revision_) throw FileOperationError(FileOperationError::Kind::writeUnknown);
  if (commitTask_) commitTask_->cancel();
  journal_->truncate();
  journalHasEntries_ = false;
}

// ---- Replay at opening ----

void NoteSession::moveJournalAside() {
  log("journal recovery failed; journal moved aside");
  journal_->moveAside();
}

void NoteSession::replayJournal(const Note& stored) {
  std::vector<JournalEntry> entries;
  try {
    entries = journal_->entries();
  } catch (const JournalError&) {
    moveJournalAside();
    return;
  }
  if (entries.empty()) return;

  std::optional<JournalBase> base;
  bool unreadable = false;
  try {
    base = journal_->base();
  } catch (const JournalProtectionError&) {
    throw;
  } catch (const std::exception&) {
    unreadable = true;
  }
  if (unreadable || !base) {
    try {
      moveJournalAside();
    } catch (const JournalProtectionError&) {
      throw;
    } catch (const std::exception&) {
      moveJournalAside();
    }
    return;
  }

  std::vector<std::string> texts{base->baseText};
  try {
    for (const JournalEntry& entry : entries) texts.push_back(entry.changeSet.apply(texts.back()));
  } catch (const ChangeSetError&) {
    moveJournalAside();
    return;
  }
  const std::string& replayed = texts.back();
  const std::string storedText = TextNormalization::normalizeLineEndings(stored.text);
  journalHasEntries_ = true;
  revision_ = static_cast<std::int64_t>(entries.size());
  for (const JournalEntry& entry : entries) remember(entry.txId);

  const bool storeUntouched = base->storeRevision == stored.revision;
  const bool storeHoldsAJournalText = std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
    return TextNormalization::identical(text, storedText);
  });
  if (storeUntouched || storeHoldsAJournalText) {
    text_ = replayed;
  } else {
    const MergeResult merged = ThreeWayMerge::merge(base->baseText, replayed, storedText);
    if (merged.text) {
      text_ = replayed;
      journalExternalChange(ThreeWayMerge::changeSet(replayed, *merged.text));
      text_ = *merged.text;
    } else {
      const Note copy = store_->createConflictCopy(noteId_, storedText, now());
      recoveryConflictCopyId_ = copy.id;
      sessionLog().notice("note " + noteId_ + ": recovery conflict, store text kept as " + copy.id);
      text_ = replayed;
    }
  }
  flush();
}

}  // namespace ravo
