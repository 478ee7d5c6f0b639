#pragma once
// The application's one service container: it opens the library once and
// owns everything that lives as long as the library is open (paths,
// database, change notifier, note store, application lock), and every
// window and service of the application is handed this same instance.
//
// It also owns the open editing sessions: at most one per note, shared by
// every window and editor that shows the note, closed only when no window
// lists the note, no editor listens and its text is saved. Changes other
// writers make (the command-line tool, another process, in-app commands that
// write outside a session) reach the open sessions through
// noteLockStateDidChange: they are adopted or merged, kept in a conflict copy,
// and unsaved text of a note deleted elsewhere is rescued into a note before
// its session closes. Unsaved text is never dropped.
//
// Construction is all-or-nothing: the library folder must exist (unless this
// launch creates it), its folders are created and its database is opened and
// migrated; a failure there throws and leaves no environment, no observer and
// nothing subscribed. After the database is open nothing can fail.
//
// Threads: main loop only. Handlers the environment installs on other
// objects hold it weakly; the change notifier's deliveries, which arrive on
// its own thread, are handed to the main loop first.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "RavoNotes/AppLock/AppLock.h"
#include "RavoNotes/Lifecycle/VaultLifecycle.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/ChangeNotifier.h"
#include "RavoNotesCore/Database/ObservationToken.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Recovery/JournalRecoveryCoordinator.h"
#include "RavoNotesCore/Recovery/JournalVariantRecovery.h"
#include "RavoNotesCore/Session/NoteSession.h"
#include "RavoNotesCore/Store/NoteStore.h"

namespace ravo {

class Clipboard;
class DebounceScheduler;
class Executor;
class LockedNoteAccess;
class SessionEditor;

class AppEnvironment : public std::enable_shared_from_this<AppEnvironment> {
 public:
  // Hands out 1, 2, 3, ... across the conflict-copy and tag-rename lists.
  struct ObserverToken {
    std::int64_t id = 0;
    friend bool operator==(const ObserverToken&, const ObserverToken&) = default;
  };
  // A window's identity: the address of its model object.
  using WindowIdentity = const void*;
  using ConflictCopyObserver = std::function<void(const std::string& copyId)>;
  using TagRenameObserver = std::function<void(const std::string& oldPath, const std::string& newPath)>;

  struct Inputs {
    AppPaths paths;
    // This launch creates the library folder: it need not exist yet.
    bool createsLibraryFolder = false;
    // The main loop (change deliveries are handed to it) and its boot clock
    // (the application lock's timers). Both required.
    std::shared_ptr<Executor> mainLoop;
    std::shared_ptr<DebounceScheduler> scheduler;
    // For the application lock; see AppLock::Dependencies. The authenticator,
    // idle time and activity are required; the lifecycle source need not
    // outlive construction.
    std::unique_ptr<AppAuthenticator> authenticator;
    VaultLifecycleSource* lockLifecycle = nullptr;
    std::function<double()> idleSeconds;
    std::function<bool()> isAppActive;
    // The clipboard whose change count ends the hold on cut attachments;
    // none: cut attachments are held for their whole time.
    std::shared_ptr<const Clipboard> clipboard;
    // The access to locked notes while the notes are unlocked, none while
    // they are locked; none given: the notes are always locked.
    std::function<std::shared_ptr<const LockedNoteAccess>()> notesAccess;
    // The change notification's channel; tests use a channel of their own.
    std::string notifierChannel = std::string(ChangeNotifier::name);
  };

  // The repairs every launch runs inside construction, in this order. Each
  // logs its own failure; none fails the launch.
  enum class LaunchStep { attachments, journals, voiceRecordings, privacyCleanup };

  // A journal of a note that no longer exists, saved into a note by the
  // journal recovery; its source files go once the user confirms.
  struct RecoveredSingleJournal {
    std::string sourceID;
    std::string suffix;  // the file name's rest after the id and ".jsonl"
    Note note;
    MissingJournalRecovery::Retirement retirement;
  };
  // A note whose journal could not be paired with its base with certainty:
  // each candidate text was saved as a variant note, in the recovery's order.
  struct RecoveredVariantGroup {
    std::string noteId;
    std::vector<Note> notes;
    JournalVariantRecovery::Retirement retirement;
  };

  // Opens the library, builds the environment and runs the launch steps:
  // attachment recovery, journal replay and recovery, voice recordings (none
  // in this build), the locked notes' pending clean-up. Throws
  // AppPaths::DataDirectoryError libraryVanished when the folder is missing
  // or not a folder, std::filesystem::filesystem_error when its folders
  // cannot be created, DatabaseError or LibraryOpenError when the database
  // cannot be opened or migrated, std::invalid_argument for missing inputs.
  [[nodiscard]] static std::shared_ptr<AppEnvironment> create(Inputs inputs);
  AppEnvironment(const AppEnvironment&) = delete;
  AppEnvironment& operator=(const AppEnvironment&) = delete;

  // "library-" and the first 12 bytes of the SHA-256 of the folder's
  // normalised path in lower-case hexadecimal: the same for every launch on
  // one path, another for a library elsewhere.
  [[nodiscard]] static std::string libraryID(const std::filesystem::path& root);

  [[nodiscard]] const AppPaths& paths() const { return paths_; }
  [[nodiscard]] const AppDatabase& database() const { return database_; }
  [[nodiscard]] const ChangeNotifier& notifier() const { return notifier_; }
  [[nodiscard]] const NoteStore& store() const { return store_; }
  [[nodiscard]] AppLock& appLock() const { return *appLock_; }
  [[nodiscard]] const std::shared_ptr<AppLock>& sharedAppLock() const { return appLock_; }

  // Whether this launch created the library folder; set by the launcher
  // right after construction.
  [[nodiscard]] bool isNewLibrary() const { return isNewLibrary_; }
  void setNewLibrary(bool value) { isNewLibrary_ = value; }

  // ---- Open editing sessions ----

  // The open session of the note, opened and registered when none is.
  // Throws StoreError noteLocked for a locked note while the notes are
  // locked, and whatever opening the session throws (the note missing, its
  // journal unreadable); nothing is registered then.
  [[nodiscard]] std::shared_ptr<NoteSession> session(const std::string& noteId);
  // The open session of the note, if any; never opens one.
  [[nodiscard]] std::shared_ptr<NoteSession> existingSession(const std::string& noteId) const;
  [[nodiscard]] std::size_t openSessionCount() const { return sessions_.size(); }
  // True only when the note exists, is locked and the notes are locked.
  [[nodiscard]] bool needsUnlock(const std::string& noteId) const;

  // Commits the session's text now. False when that fails (logged); the
  // session then stays open and keeps its text.
  bool flushSession(NoteSession& session);
  // Flushes every open session, then closes the ones nothing needs.
  void flushAllSessions();
  // What one window shows now; an empty set removes the window. Closes the
  // sessions nothing needs any more.
  void setOpenNotes(std::set<std::string> noteIds, WindowIdentity window);
  // The notes all windows show together.
  [[nodiscard]] std::set<std::string> openNoteIds() const;
  // Closes every session whose note no window shows, that no editor listens
  // to, that flushes and whose text is then saved.
  void closeUnshownSessions();
  // True when the note has no open session, else flushes it and tells
  // whether its text is saved.
  bool flushAndCheckSaved(const std::string& noteId);
  // Notes whose open session holds text that differs (byte for byte) from
  // what it last committed. Flushes nothing.
  [[nodiscard]] std::set<std::string> unsavedNoteIDs() const;
  // Closes the session at once, without a flush: its editors give it back,
  // clear their pages and reopen the note.
  void dropSession(const std::shared_ptr<NoteSession>& session);

  // Editors register themselves when created; held weakly.
  void addEditor(std::weak_ptr<SessionEditor> editor);

  // Conflict copies made before any observer exists are queued and handed
  // to the first observer that registers, in order. Handlers may add or
  // remove observers; one removed during a delivery is not called.
  ObserverToken addConflictCopyObserver(ConflictCopyObserver handler);
  void removeConflictCopyObserver(ObserverToken token);
  ObserverToken addTagRenameObserver(TagRenameObserver handler);
  void removeTagRenameObserver(ObserverToken token);
  void notifyTagRenamed(const std::string& oldPath, const std::string& newPath);
  void conflictCopyCreated(const std::string& copyId);

  // Consulted before a session is opened or flushed; throwing fails that
  // step. For tests.
  std::function<void(const std::string& noteId)> sessionOpenFault;
  std::function<void(const std::string& noteId)> sessionFlushFault;

  // ---- Launch repairs ----

  [[nodiscard]] const std::vector<LaunchStep>& launchSteps() const { return launchSteps_; }
  // The locked notes' clean-up left pending by an earlier run did not
  // finish at launch: "pending" (another run holds it or it must wait) or
  // the failure's code; none when it finished or there was none.
  [[nodiscard]] const std::optional<std::string>& privacyCleanupAtLaunch() const { return privacyCleanupAtLaunch_; }

  // One replay pass: every non-empty journal of a note without an open
  // session whose lock state is `lockedNotes` is replayed through a
  // temporary session and committed, then the journal recovery runs. Runs
  // at launch (false), after the notes are unlocked (true) and when the
  // application becomes active. Never throws; failures are logged and kept
  // in the fields below.
  void replayJournals(bool lockedNotes);
  // The core journal recovery over the journal folder; replaces the fields
  // below as a whole, or on failure only marks recovery as uncommitted.
  void recoverJournals();
  // The journal files set aside (".jsonl.unreplayed" in their names), sorted.
  [[nodiscard]] std::vector<std::filesystem::path> unreplayedJournalFiles() const;
  // Completes quarantine moves the user confirmed that did not finish, then
  // removes the records of aborted variant recoveries whose files are all
  // gone. Throws JournalVariantRecoveryError unavailable while any session
  // is open, and the first failure of a move or a clean-up.
  void finishConfirmedQuarantineMoves();

  [[nodiscard]] const std::vector<std::filesystem::path>& journalsMovedAsideAtLaunch() const {
    return journalsMovedAsideAtLaunch_;
  }
  [[nodiscard]] const std::vector<RecoveredSingleJournal>& recoveredSingleJournals() const {
    return recoveredSingleJournals_;
  }
  [[nodiscard]] const std::vector<RecoveredVariantGroup>& recoveredVariantGroups() const {
    return recoveredVariantGroups_;
  }
  [[nodiscard]] const std::map<std::string, std::vector<std::string>>& variantQuarantineFiles() const {
    return variantQuarantineFiles_;
  }
  [[nodiscard]] const std::optional<JournalRecoveryCoordinator::KeyState>& journalKeyState() const {
    return journalKeyState_;
  }
  [[nodiscard]] const std::set<std::string>& keyUnavailableJournalFiles() const { return keyUnavailableJournalFiles_; }
  [[nodiscard]] const std::vector<std::string>& variantRetryNoteIDs() const { return variantRetryNoteIDs_; }
  [[nodiscard]] const std::vector<std::string>& markerMoveNames() const { return markerMoveNames_; }
  [[nodiscard]] bool journalRecoveryUncommitted() const { return journalRecoveryUncommitted_; }
  [[nodiscard]] const std::set<std::string>& existingReplayFailureIDs() const { return existingReplayFailureIDs_; }
  // Lets every later recovery run set aside sealed journals that cannot be
  // opened; never taken back while the application runs.
  void allowSealedJournalMoveAside() { allowSealedJournalMoveAside_ = true; }
  // How a replay session of a locked note is flushed; for tests.
  std::function<void(NoteSession&)> journalReplayFlush = [](NoteSession& session) { session.flush(); };

  // ---- The notes' lock (called by whoever holds the notes key) ----

  // Before the notes relock: commits every session of a locked note.
  void notesWillRelock();
  // After they relocked: closes every session of a locked note; its editors
  // clear their pages and show the note locked.
  void notesDidRelock();
  // After they were unlocked: replays the journals that waited for the key.
  void notesDidUnlock();

  // ---- Changes made outside the sessions ----

  // Handlers run (in registration order) whenever notes may have been
  // locked, unlocked or changed by another writer: after every change
  // notification, on the main loop.
  void onNoteLockStateChange(std::function<void()> handler);
  // Runs the handlers, closes the sessions of notes deleted elsewhere,
  // refreshes the editors and has every session whose note moved take in
  // the stored change. Never throws; failures are logged per note.
  void noteLockStateDidChange();
  // For every open session whose note no longer exists: rescues its unsaved
  // text into a note, then drops it. A session whose text cannot be kept yet
  // (a locked note while the notes are locked, a failing write) stays open.
  void closeSessionsOfNotesDeletedElsewhere();
  // Keeps the unsaved text of a deleted note's session in a note; true when
  // the session may close (nothing to keep, or kept).
  bool rescueUnsavedText(const std::string& noteId);
  // Flushes the sessions of these notes and drops those whose note is gone.
  void dropSessionsOfRemovedNotes(const std::vector<std::string>& noteIds);
  // Runs a store operation that removes notes: flushes their sessions first
  // and drops those whose note is gone after it. When the operation throws
  // the error passes on and no session is dropped.
  template <class Operation>
  auto removingNotes(const std::vector<std::string>& noteIds, Operation operation) -> decltype(operation());
  // How many times a session was asked to take in an outside change.
  [[nodiscard]] std::int64_t externalChangeCallCount() const { return externalChangeCallCount_; }

 private:
  struct SessionBookkeeping {
    ListenerToken conflictListener;
    bool keyed = false;
  };

  AppEnvironment(AppPaths paths, AppDatabase database, std::string notifierChannel);

  [[nodiscard]] std::shared_ptr<const LockedNoteAccess> notesAccess() const;
  [[nodiscard]] std::optional<Note> readNote(const std::string& noteId) const;
  [[nodiscard]] bool isKeyed(const NoteSession& session) const;
  // A new session with its conflict listener and keyed mark, not registered.
  [[nodiscard]] std::shared_ptr<NoteSession> makeSession(const std::string& noteId);
  void unregisterSession(const std::shared_ptr<NoteSession>& session, bool removeUnreferencedAttachments);
  void forgetSession(NoteSession& session);
  [[nodiscard]] std::vector<std::shared_ptr<NoteSession>> flushSessionsOf(const std::vector<std::string>& noteIds);
  void dropSessionsWhoseNoteIsGone(const std::vector<std::shared_ptr<NoteSession>>& sessions);
  void takeInExternalChanges();
  void runLaunchSteps();
  void recoverAttachments();
  void finishPrivacyCleanup();
  void replayJournal(const std::string& noteId, bool lockedNotes);
  void logNoteError(std::string_view operation, const std::string& noteId, bool redacted,
                    const std::exception& error) const;
  template <class Handler, class... Args>
  static void deliver(std::vector<std::pair<ObserverToken, Handler>>& list, Args&&... args);

  // Constant after construction.
  AppPaths paths_;
  AppDatabase database_;
  ChangeNotifier notifier_;
  NoteStore store_;
  std::shared_ptr<AppLock> appLock_;
  std::shared_ptr<Executor> mainLoop_;
  std::optional<ObservationToken> observation_;

  std::shared_ptr<DebounceScheduler> scheduler_;
  std::function<std::shared_ptr<const LockedNoteAccess>()> notesAccess_;

  bool isNewLibrary_ = false;
  std::vector<std::function<void()>> noteLockStateHandlers_;

  std::map<std::string, std::shared_ptr<NoteSession>> sessions_;
  // Every session made here and not yet forgotten, registered or not.
  std::map<const NoteSession*, SessionBookkeeping> bookkeeping_;
  std::map<WindowIdentity, std::set<std::string>> openNoteIdsByWindow_;
  std::vector<std::weak_ptr<SessionEditor>> editors_;
  std::int64_t nextObserverId_ = 0;
  std::vector<std::pair<ObserverToken, ConflictCopyObserver>> conflictCopyObservers_;
  std::vector<std::string> pendingConflictCopies_;
  std::vector<std::pair<ObserverToken, TagRenameObserver>> tagRenameObservers_;
  std::int64_t externalChangeCallCount_ = 0;
  std::set<std::string> unsavedOrphansLogged_;

  std::vector<LaunchStep> launchSteps_;
  std::optional<std::string> privacyCleanupAtLaunch_;
  std::vector<std::filesystem::path> journalsMovedAsideAtLaunch_;
  std::vector<RecoveredSingleJournal> recoveredSingleJournals_;
  std::vector<RecoveredVariantGroup> recoveredVariantGroups_;
  std::map<std::string, std::vector<std::string>> variantQuarantineFiles_;
  std::optional<JournalRecoveryCoordinator::KeyState> journalKeyState_;
  bool allowSealedJournalMoveAside_ = false;
  std::set<std::string> keyUnavailableJournalFiles_;
  std::vector<std::string> variantRetryNoteIDs_;
  std::vector<std::string> markerMoveNames_;
  bool journalRecoveryUncommitted_ = false;
  std::set<std::string> existingReplayFailureIDs_;
};

template <class Operation>
auto AppEnvironment::removingNotes(const std::vector<std::string>& noteIds, Operation operation)
    -> decltype(operation()) {
  const auto affected = flushSessionsOf(noteIds);
  if constexpr (std::is_void_v<decltype(operation())>) {
    operation();
    dropSessionsWhoseNoteIsGone(affected);
  } else {
    auto result = operation();
    dropSessionsWhoseNoteIsGone(affected);
    return result;
  }
}

}  // namespace ravo
