#include "RavoNotesCore/Session/NoteSession.h"

#include <stdexcept>

#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Journal/JournalVariantMarkers.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Session/DebounceScheduler.h"
#include "RavoNotesCore/Session/NoteSessionRegistry.h"
#include "RavoNotesCore/Support/Clock.h"
#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/Text/TextKeys.h"
#include "RavoNotesCore/Text/ThreeWayMerge.h"

namespace ravo {
namespace {

const log::Logger& sessionLog() {
  static const log::Logger logger("session");
  return logger;
}

}  // namespace

NoteSession::NoteSession(std::string noteId, std::shared_ptr<NoteSessionStore> store, Options options)
    : noteId_(std::move(noteId)), store_(std::move(store)), options_(std::move(options)) {}

std::shared_ptr<NoteSession> NoteSession::open(std::string noteId, std::shared_ptr<NoteSessionStore> store,
                                               const std::filesystem::path& journalDirectory,
                                               std::shared_ptr<const SymmetricKey> journalKey, Options options) {
  if (!options.scheduler) throw std::invalid_argument("a note session needs a scheduler for its commits");
  FileSystem& fs = options.fileSystem ? *options.fileSystem : realFileSystem();
  JournalVariantMarkers::requireNoPendingVariants(noteId, journalDirectory, fs);
  std::optional<Note> stored = store->note(noteId);
  if (!stored) throw StoreError::noteNotFound(noteId);
  if (stored->isLocked && !journalKey) throw StoreError::noteLocked(noteId);

  std::shared_ptr<NoteSession> session(new NoteSession(noteId, std::move(store), std::move(options)));
  session->text_ = TextNormalization::normalizeLineEndings(stored->text);
  session->committedText_ = session->text_;
  session->committedStoreRevision_ = stored->revision;
  session->originallyLocked_ = stored->isLocked;
  session->journal_ = std::make_unique<EditJournal>(journalDirectory, noteId, std::move(journalKey),
                                                    EditJournal::Options{session->options_.fileSystem});
  session->replayJournal(*stored);
  NoteSessionRegistry::registerSession(session, journalDirectory, noteId);
  session->retainedIn_ = session->store_->retention();
  if (session->retainedIn_) session->retainedIn_->retain(noteId);
  return session;
}

NoteSession::~NoteSession() {
  if (commitTask_) commitTask_->cancel();
  releaseRetention();
}

void NoteSession::releaseRetention() {
  if (!retainedIn_) return;
  retainedIn_->release(noteId_);
  retainedIn_ = nullptr;
}

Date NoteSession::now() const {
  return (options_.clock ? *options_.clock : systemClock()).now();
}

void NoteSession::log(std::string_view message) const {
  sessionLog().error("note " + noteId_ + ": " + std::string(message));
}

bool NoteSession::isJournalUsable() const {
  return !invalidated_ && !journalBroken_ && !journal_->isPoisoned();
}

// ---- Listeners ----

ListenerToken NoteSession::addTextListener(TextListener listener) {
  ListenerToken token{++nextListenerId_};
  textListeners_.push_back({token, std::move(listener)});
  return token;
}

ListenerToken NoteSession::addConflictCopyListener(ConflictCopyListener listener) {
  ListenerToken token{++nextListenerId_};
  conflictCopyListeners_.push_back({token, std::move(listener)});
  return token;
}

ListenerToken NoteSession::addActivityListener(ActivityListener listener) {
  ListenerToken token{++nextListenerId_};
  activityListeners_.push_back({token, std::move(listener)});
  return token;
}

void NoteSession::removeListener(ListenerToken token) {
  std::erase_if(textListeners_, [&](const auto& entry) { return entry.token == token; });
  std::erase_if(conflictCopyListeners_, [&](const auto& entry) { return entry.token == token; });
  std::erase_if(activityListeners_, [&](const auto& entry) { return entry.token == token; });
}

void NoteSession::removeAllListeners() {
  textListeners_.clear();
  conflictCopyListeners_.clear();
  activityListeners_.clear();
}

void NoteSession::notifyActivity(const NoteSessionActivity& activity) {
  deliver(activityListeners_, std::nullopt, activity);
}

// ---- Editor transactions ----

ApplyResult NoteSession::apply(std::string_view txId, std::int64_t baseRevision, const ChangeSet& change,
                               std::optional<ListenerToken> origin) {
  if (invalidated_) return ApplyResult::needsFullText(revision_);
  if (recentTxIdSet_.contains(std::string(txId))) return ApplyResult::duplicate(revision_);
  if (journalBroken_ || journal_->isPoisoned()) {
    try {
      flush();
    } catch (const std::exception&) {
      log("forced flush failed");
    }
    if (journalBroken_ || journal_->isPoisoned()) return ApplyResult::needsFullText(revision_);
  }
  Journaled journaled = applyJournaled(txId, baseRevision, change, origin);
  journaled.deliver();
  return journaled.result;
}

NoteSession::Journaled NoteSession::applyJournaled(std::string_view txId, std::int64_t baseRevision,
                                                   const ChangeSet& change, std::optional<ListenerToken> origin) {
  auto refused = [this] { return Journaled{ApplyResult::needsFullText(revision_), [] {}}; };
  if (invalidated_) return refused();
  if (recentTxIdSet_.contains(std::string(txId))) return Journaled{ApplyResult::duplicate(revision_), [] {}};
  if (journalBroken_ || journal_->isPoisoned()) return refused();
  if (baseRevision != revision_) return refused();
  std::string newText;
  try {
    newText = change.apply(text_);
  } catch (const std::exception&) {
    return refused();
  }
  try {
    journalEntry(JournalEntry{std::string(txId), baseRevision, change});
  } catch (const std::exception&) {
    log("journal append failed, tx not acked");
    return refused();
  }
  text_ = newText;
  ++revision_;
  remember(std::string(txId));
  rescheduleCommit();

  std::weak_ptr<NoteSession> weak = weak_from_this();
  auto deliverAction = [weak, newText = std::move(newText), change, origin] {
    auto session = weak.lock();
    if (!session || session->invalidated_) return;
    session->deliver(session->textListeners_, origin, newText, change);
    if (!session->invalidated_) session->notifyActivity(NoteSessionActivity::edited());
  };
  return Journaled{ApplyResult::acked(revision_), std::move(deliverAction)};
}

void NoteSession::remember(const std::string& txId) {
  recentTxIds_.push_back(txId);
  recentTxIdSet_.insert(txId);
  if (recentTxIds_.size() > rememberedTransactionCount) {
    recentTxIdSet_.erase(recentTxIds_.front());
    recentTxIds_.pop_front();
  }
}

// A journal found empty gets a base first: the text before this transaction
// against the committed store revision.
void NoteSession::journalEntry(const JournalEntry& entry) {
  if (invalidated_) throw NoteSessionError();
  const bool needsBase = !journalHasEntries_ || journal_->isEmpty();
  if (needsBase) journal_->writeBase(JournalBase{committedStoreRevision_, text_});
  journal_->append(entry);
  journalHasEntries_ = true;
}

// ---- Commits ----

void NoteSession::cancelCommit() {
  if (commitTask_) commitTask_->cancel();
  commitTask_.reset();
}

void NoteSession::rescheduleCommit() {
  cancelCommit();
  std::weak_ptr<NoteSession> weak = weak_from_this();
  commitTask_ = options_.scheduler->schedule(options_.commitDelay, [weak] {
    auto session = weak.lock();
    if (!session || session->invalidated_) return;
    session->commitTask_.reset();
    try {
      session->flush();
    } catch (const std::exception&) {
      session->log("debounced commit failed");
    }
  });
}

void NoteSession::flush() {
  if (invalidated_) throw NoteSessionError();
  cancelCommit();
  if (TextNormalization::identical(text_, committedText_)) {
    truncateAfterCommit();
    return;
  }
  try {
    commit(text_, heldRange_, committedStoreRevision_);
  } catch (const StoreError& error) {
    if (error.kind != StoreError::Kind::revisionConflict) throw;
    if (invalidated_) throw NoteSessionError();
    (void)resolveExternalChange(1);
  }
  rejournalHeldText();
}

void NoteSession::commit(const std::string& text, const std::optional<Range>& held, std::int64_t expectedRevision) {
  std::string toStore = text;
  if (held && TextOffsets::utf16Length(text) >= held->second) {
    try {
      toStore = ChangeSet({ChangeSet::Section::retain(held->first),
                           ChangeSet::Section::replace(held->second - held->first, ""),
                           ChangeSet::Section::retain(TextOffsets::utf16Length(text) - held->second)})
                    .apply(text);
    } catch (const std::exception&) {
      toStore = text;
    }
  }
  if (TextNormalization::identical(toStore, committedText_)) return;
  if (beforeCommitForTesting) beforeCommitForTesting();
  if (invalidated_) throw NoteSessionError();
  const Note stored = store_->updateText(noteId_, toStore, expectedRevision, now());
  committedText_ = stored.text;
  committedStoreRevision_ = stored.revision;
  truncateAfterCommit();
  notifyActivity(NoteSessionActivity::committed(stored.text, stored.modifiedAt));
}

void NoteSession::truncateAfterCommit() {
  if (invalidated_) return;
  if (!journalHasEntries_ && !journalBroken_ && !journal_->isPoisoned()) return;
  try {
    journal_->truncate();
  } catch (const std::exception&) {
    journalBroken_ = true;
    log("journal truncation failed, will retry");
    return;
  }
  journalHasEntries_ = false;
  journalBroken_ = false;
}

// After a commit that held text back, the journal holds exactly what rebuilds
// the session text from the stored text.
void NoteSession::rejournalHeldText() {
  if (TextNormalization::identical(text_, committedText_)) return;
  if (journalHasEntries_ || journalBroken_ || journal_->isPoisoned() || invalidated_) return;
  try {
    journal_->writeBase(JournalBase{committedStoreRevision_, committedText_});
    journal_->append(
        JournalEntry{"held-" + crypto::randomUUID(), revision_, ThreeWayMerge::changeSet(committedText_, text_)});
    journalHasEntries_ = true;
  } catch (const std::exception&) {
    journalBroken_ = true;
    log("held text could not be journaled again");
  }
}

void NoteSession::invalidate() {
  invalidated_ = true;
  cancelCommit();
  removeAllListeners();
  releaseRetention();
  journal_->close();
}

}  // namespace ravo
