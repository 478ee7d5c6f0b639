#pragma once
// The live editing state of one open note.
//
// The editor hands the session transactions (an id, the session revision the
// change was made against, a ChangeSet). The session checks each one, appends
// it to the note's edit journal (synced to disk) and only then acknowledges
// it; `commitDelay` after the last acknowledged edit it commits its text to
// the store with a revision check, and once the commit holds it empties the
// journal. So every acknowledged edit is either in the store or in the
// journal, and opening a session replays what a crash left in the journal.
//
// Other writers (sync, automation, another process) may store the note
// meanwhile: the session merges their text in when a three-way merge is
// clean and keeps it in a conflict copy when it is not; the session's own
// text always stays on the note.
//
// A held range is text that is journaled but kept out of commits (the live,
// still provisional text of a voice capture).
//
// Threads: a session belongs to the main loop. Every operation, listener,
// delivery and the debounced commit run there, so no lock is needed. Sessions
// are shared objects (open() returns a shared_ptr); deliveries, the
// debounced commit and the registry hold them weakly.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Journal/EditJournal.h"
#include "RavoNotesCore/Session/NoteSessionStore.h"
#include "RavoNotesCore/Support/Error.h"
#include "RavoNotesCore/Text/ChangeSet.h"

namespace ravo {

class AttachmentRetention;
class Clock;
class DebounceScheduler;
class ScheduledAction;
class SymmetricKey;
struct NoteSessionFence;

class NoteSessionError : public Error {
 public:
  enum class Kind { sessionClosed };
  explicit NoteSessionError(Kind kind = Kind::sessionClosed) : kind(kind) {}
  [[nodiscard]] std::string description() const override { return "The note is no longer open for editing."; }
  friend bool operator==(const NoteSessionError& a, const NoteSessionError& b) { return a.kind == b.kind; }
  Kind kind;
};

struct ListenerToken {
  std::int64_t id = 0;
  friend bool operator==(const ListenerToken&, const ListenerToken&) = default;
};

// What activity listeners hear.
struct NoteSessionActivity {
  enum class Kind {
    committed,       // text: what the store now holds; modifiedAt: the note's time
    externalChange,  // previous: the committed text before; text: what another writer stored
    edited,          // an edit was acknowledged
  };
  Kind kind = Kind::edited;
  std::string previous;
  std::string text;
  Date modifiedAt{};

  static NoteSessionActivity committed(std::string text, Date modifiedAt) {
    return {Kind::committed, {}, std::move(text), modifiedAt};
  }
  static NoteSessionActivity externalChange(std::string previous, std::string text, Date modifiedAt) {
    return {Kind::externalChange, std::move(previous), std::move(text), modifiedAt};
  }
  static NoteSessionActivity edited() { return {}; }
  friend bool operator==(const NoteSessionActivity&, const NoteSessionActivity&) = default;
};

// The answer to an editor transaction.
struct ApplyResult {
  enum class Kind {
    acked,          // journaled and applied; revision: the session's new revision
    duplicate,      // this id was applied before; nothing changed
    needsFullText,  // refused, nothing changed: send the editor the full text
  };
  Kind kind = Kind::needsFullText;
  std::int64_t revision = 0;

  static ApplyResult acked(std::int64_t revision) { return {Kind::acked, revision}; }
  static ApplyResult duplicate(std::int64_t revision) { return {Kind::duplicate, revision}; }
  static ApplyResult needsFullText(std::int64_t revision) { return {Kind::needsFullText, revision}; }
  friend bool operator==(const ApplyResult&, const ApplyResult&) = default;
};

struct ExternalChangeOutcome {
  enum class Kind {
    unchanged,     // the stored note matches, or only its revision moved
    adopted,       // nothing local was pending; the stored text was taken over
    merged,        // both sides changed; the clean merge was committed
    conflictCopy,  // the merge failed; the stored text went into note `noteId`
  };
  Kind kind = Kind::unchanged;
  std::string noteId;

  static ExternalChangeOutcome unchanged() { return {}; }
  static ExternalChangeOutcome adopted() { return {Kind::adopted, {}}; }
  static ExternalChangeOutcome merged() { return {Kind::merged, {}}; }
  static ExternalChangeOutcome conflictCopy(std::string noteId) { return {Kind::conflictCopy, std::move(noteId)}; }
  friend bool operator==(const ExternalChangeOutcome&, const ExternalChangeOutcome&) = default;
};

class NoteSession : public std::enable_shared_from_this<NoteSession> {
 public:
  using TextListener = std::function<void(const std::string& text, const ChangeSet& change)>;
  using ConflictCopyListener = std::function<void(const std::string& noteId)>;
  using ActivityListener = std::function<void(const NoteSessionActivity&)>;
  // A half-open range of UTF-16 offsets into the text.
  using Range = std::pair<std::int64_t, std::int64_t>;

  static constexpr std::size_t rememberedTransactionCount = 512;

  struct Options {
    std::chrono::nanoseconds commitDelay = std::chrono::milliseconds(400);
    // Runs the debounced commit on the main loop; required.
    std::shared_ptr<DebounceScheduler> scheduler;
    // Wall time for modification dates; none: the system clock.
    const Clock* clock = nullptr;
    // Where the journal lives; none: the real file system.
    FileSystem* fileSystem = nullptr;
  };

  // Opens a session: refuses while a journal variant recovery of the note is
  // unfinished (JournalVariantRecoveryError), reads the note (StoreError
  // noteNotFound; noteLocked for a locked note without `journalKey`), opens
  // its journal (sealed with `journalKey`), replays what the journal holds
  // and commits the result, then registers the session. Throws the store's,
  // the journal's and the replay's errors; the journal files then stay on
  // disk (a replay may have set them aside).
  [[nodiscard]] static std::shared_ptr<NoteSession> open(std::string noteId, std::shared_ptr<NoteSessionStore> store,
                                                         const std::filesystem::path& journalDirectory,
                                                         std::shared_ptr<const SymmetricKey> journalKey,
                                                         Options options);
  ~NoteSession();
  NoteSession(const NoteSession&) = delete;
  NoteSession& operator=(const NoteSession&) = delete;

  [[nodiscard]] const std::string& noteId() const { return noteId_; }
  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] std::int64_t revision() const { return revision_; }
  [[nodiscard]] const std::string& committedText() const { return committedText_; }
  [[nodiscard]] std::int64_t committedStoreRevision() const { return committedStoreRevision_; }
  // The conflict copy that the replay at opening had to make, if any.
  [[nodiscard]] const std::optional<std::string>& recoveryConflictCopyId() const { return recoveryConflictCopyId_; }
  [[nodiscard]] std::size_t textListenerCount() const { return textListeners_.size(); }
  [[nodiscard]] bool wasOriginallyLocked() const { return originallyLocked_; }
  [[nodiscard]] bool isInvalidated() const { return invalidated_; }
  [[nodiscard]] bool isJournalUsable() const;
  [[nodiscard]] const std::optional<Range>& heldRange() const { return heldRange_; }
  void setHeldRange(std::optional<Range> range) { heldRange_ = range; }

  // Tokens count 1, 2, 3, ... across the three kinds.
  ListenerToken addTextListener(TextListener listener);
  ListenerToken addConflictCopyListener(ConflictCopyListener listener);
  ListenerToken addActivityListener(ActivityListener listener);
  void removeListener(ListenerToken token);
  void removeAllListeners();

  // Applies one editor transaction and tells listeners at once; the text
  // listener `origin` (the caller's own) is not told. A broken or poisoned
  // journal is first repaired by a flush where possible.
  ApplyResult apply(std::string_view txId, std::int64_t baseRevision, const ChangeSet& change,
                    std::optional<ListenerToken> origin = std::nullopt);
  // The same, but the delivery to listeners is handed back to run later; it
  // does nothing unless the result is acked, or once the session is gone.
  struct Journaled {
    ApplyResult result;
    std::function<void()> deliver;
  };
  Journaled applyJournaled(std::string_view txId, std::int64_t baseRevision, const ChangeSet& change,
                           std::optional<ListenerToken> origin = std::nullopt);

  // Commits now what is pending. Throws NoteSessionError and the store's
  // errors (a revision conflict is resolved as an external change).
  void flush();
  // Closes the session for good: no more edits or commits; the journal keeps
  // uncommitted text for the next opening. Throws the journal's close error
  // (the session is invalidated anyway).
  void invalidate();

  // Reconciles the session with the stored note after another writer.
  ExternalChangeOutcome handleExternalChange();
  // Hands the editor's complete text (which may hold edits the session never
  // acknowledged) to the store's browser recovery. A negative base revision
  // throws FileOperationError(writeUnknown) before the store is touched.
  BrowserRecoveryResult preserveBrowserRecoveryResult(std::string_view text, std::int64_t baseRevision);
  std::string preserveBrowserRecovery(std::string_view text, std::int64_t baseRevision);
  // committedStoreRevision when `text` (line endings normalised) is the
  // session's text, else the caller's revision.
  [[nodiscard]] std::int64_t recoveryBaseRevision(std::string_view text, std::int64_t callerBaseRevision) const;
  // Empties the journal when the session is still at `expectedRevision`
  // (else FileOperationError(writeUnknown)); the texts stay as they are.
  void discardPendingJournalAfterConfirmation(std::int64_t expectedRevision);

  // Runs right before every store write; for tests.
  std::function<void()> beforeCommitForTesting;
  [[nodiscard]] EditJournal& journal() { return *journal_; }

  // ---- The registry of live sessions (main loop only) ----
  [[nodiscard]] static NoteSessionFence captureSessionFence(const std::filesystem::path& journalDirectory,
                                                            const std::set<std::string>& noteIDs);
  [[nodiscard]] static std::set<std::string> liveSessionIDs(const std::filesystem::path& journalDirectory);
  // Invalidates every session of those notes; throws the first journal
  // close error after invalidating them all.
  static void invalidateSessions(const std::filesystem::path& journalDirectory, const std::set<std::string>& noteIDs);
  // The same, only while a fresh fence equals `fence`; else throws
  // NoteSessionFenceError::stale and touches nothing.
  static void invalidateSessions(const std::filesystem::path& journalDirectory, const std::set<std::string>& noteIDs,
                                 const NoteSessionFence& fence);

 private:
  template <class Handler>
  struct Listener {
    ListenerToken token;
    Handler handler;
  };
  template <class Handler, class... Args>
  void deliver(std::vector<Listener<Handler>>& list, const std::optional<ListenerToken>& except, Args&&... args);

  NoteSession(std::string noteId, std::shared_ptr<NoteSessionStore> store, Options options);
  [[nodiscard]] Date now() const;
  void log(std::string_view message) const;
  void remember(const std::string& txId);
  void journalEntry(const JournalEntry& entry);
  void rescheduleCommit();
  void cancelCommit();
  void releaseRetention();
  void commit(const std::string& text, const std::optional<Range>& held, std::int64_t expectedRevision);
  void truncateAfterCommit();
  void rejournalHeldText();
  void notifyActivity(const NoteSessionActivity& activity);
  // External changes and recovery (NoteSessionRecovery.cpp).
  ExternalChangeOutcome resolveExternalChange(int attempt);
  ExternalChangeOutcome retryAfterConflict(int attempt, std::int64_t current);
  void adopt(const std::string& newText);
  void journalExternalChange(const ChangeSet& change);
  void replayJournal(const Note& stored);
  void moveJournalAside();

  // Constant after opening.
  std::string noteId_;
  std::shared_ptr<NoteSessionStore> store_;
  Options options_;
  bool originallyLocked_ = false;
  std::unique_ptr<EditJournal> journal_;

  std::string text_;
  std::int64_t revision_ = 0;
  std::string committedText_;
  std::int64_t committedStoreRevision_ = 0;
  std::optional<std::string> recoveryConflictCopyId_;
  std::optional<Range> heldRange_;
  bool journalHasEntries_ = false;
  bool journalBroken_ = false;
  bool invalidated_ = false;
  // The store's retention while this session keeps its note registered there
  // (from a successful open until invalidate() or destruction); else none.
  AttachmentRetention* retainedIn_ = nullptr;
  std::deque<std::string> recentTxIds_;
  std::unordered_set<std::string> recentTxIdSet_;
  std::shared_ptr<ScheduledAction> commitTask_;
  std::int64_t nextListenerId_ = 0;
  std::vector<Listener<TextListener>> textListeners_;
  std::vector<Listener<ConflictCopyListener>> conflictCopyListeners_;
  std::vector<Listener<ActivityListener>> activityListeners_;
};

// Walks the list as it stood when the delivery began, calling a handler only
// while its token is still registered: a handler may remove others.
template <class Handler, class... Args>
void NoteSession::deliver(std::vector<Listener<Handler>>& list, const std::optional<ListenerToken>& except,
                          Args&&... args) {
  const std::vector<Listener<Handler>> snapshot = list;
  for (const auto& entry : snapshot) {
    if (except && entry.token == *except) continue;
    const bool registered =
        std::any_of(list.begin(), list.end(), [&](const auto& current) { return current.token == entry.token; });
    if (registered) entry.handler(args...);
  }
}

}  // namespace ravo
