#pragma once
// The host side of one window's editor page: which note the page shows
// (through that note's NoteSession), every message the page posts, and the
// page's document's life (loads, external changes, clears, reloads and the
// page's own resets).
//
// The edit road: the page posts a change set; dispatch() hands it to the
// shown note's session, which journals it before it answers; the answer goes
// back to the page as the reply. Changes made elsewhere reach the page as
// applyExternalChange through the session's text listener.
//
// Locked notes are cleared fail-closed: clearDocument(session, locked)
// blanks the page and waits `clearTimeout` for the page to confirm; an
// unconfirmed clear resets the page, and a reset page that does not commit
// a fresh document within `commitTimeout` has its web view replaced.
// waitUntilCleared() callers resume once every clear has settled, and at
// the latest when the controller goes away.
//
// A page whose web process dies is loaded again, but not forever: the third
// death within a minute without an acknowledged change stops reloading and
// shows the recovery error; retryAfterRecoveryError() starts over.
//
// Plain model: the page, the environment and the clock are seams (EditorPage,
// EditorEnvironment, DebounceScheduler). Main thread only. Callbacks and
// timers hold the controller weakly.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "RavoNotes/EditorHost/BlockMenus.h"
#include "RavoNotes/EditorHost/EditorEnvironment.h"
#include "RavoNotes/EditorHost/EditorPage.h"
#include "RavoNotes/EditorHost/EditorStatus.h"
#include "RavoNotesCore/EditorBridge/EditorToHostMessage.h"
#include "RavoNotesCore/EditorBridge/HostToEditorMessage.h"
#include "RavoNotesCore/Session/DebounceScheduler.h"
#include "RavoNotesCore/Session/NoteSession.h"

namespace ravo::app {

class EditorBridgeController : public std::enable_shared_from_this<EditorBridgeController> {
 public:
  static constexpr std::int64_t bridgeVersion = 7;
  static constexpr int maxReloadsWithoutAck = 5;
  static constexpr int deathsBeforeGivingUp = 3;
  static constexpr std::chrono::seconds deathWindow{60};

  static constexpr const char* recoveryLostText =
      "Unsaved text could not be saved. Keep this note open, retry, or choose to discard the text.";
  static constexpr const char* editingPausedText =
      "Editing paused because unsaved text could not be preserved. Keep this note open and retry after resolving "
      "the storage or unlock problem.";
  static constexpr const char* pageKeepsDyingText =
      "The editor stopped working several times in a row. Retry to load the note again.";

  struct Options {
    // Runs the clear and commit watchdogs and tells the time; required.
    std::shared_ptr<DebounceScheduler> scheduler;
    std::chrono::nanoseconds clearTimeout = std::chrono::seconds(2);
    std::chrono::nanoseconds commitTimeout = std::chrono::seconds(2);
    // Opens a web link outside the application.
    std::function<void(const std::string& url)> openExternally;
    // Puts a new web view in place of the current one and re-points the page
    // at it (its reload waiters dropped). The controller then loads it.
    std::function<void()> replaceWebView;
    // After a change, how often the page's text is checked against the
    // session's; none checks only when asked.
    std::optional<std::chrono::nanoseconds> checksumInterval;
    std::chrono::nanoseconds syncTimeout = std::chrono::seconds(2);
    std::chrono::nanoseconds freezeTimeout = std::chrono::seconds(3);
  };

  // Loads the editor page into `page` right away.
  [[nodiscard]] static std::shared_ptr<EditorBridgeController> create(std::shared_ptr<EditorEnvironment> environment,
                                                                      std::shared_ptr<EditorPage> page,
                                                                      Options options);
  // Settles every clear still pending and resumes every waiter; answers
  // checksum requests with nothing. The session is neither flushed nor
  // detached.
  ~EditorBridgeController();
  EditorBridgeController(const EditorBridgeController&) = delete;
  EditorBridgeController& operator=(const EditorBridgeController&) = delete;

  // ---- Callbacks of the owning window ----
  std::function<void(const OpenLinkRequest&)> onOpenLink;
  std::function<void(const EditLinkRequest&)> onEditLink;
  // Puts text (and HTML, when given) on the clipboard.
  std::function<void(const std::string& text, const std::optional<std::string>& html)> copyText;
  // Messages for the attachment controller, the block menus, completions and
  // link previews, which live outside this model.
  std::function<void(const EditorToHostMessage&)> forward;

  // ---- Showing notes ----
  // Shows the note: throws what opening its session throws. Showing the
  // shown note only remembers the caret. A note that needs an unlock shows
  // the locked placeholder (status().lockedNoteId()) instead.
  void showNote(const std::string& noteId, std::optional<std::int64_t> caret = std::nullopt);
  // A search to highlight once the note shows in a ready page.
  void setPendingFind(std::string noteId, std::string query, std::vector<std::string> terms);
  void openAfterUnlock();
  void reopenNote(const std::string& noteId);
  void detachSession();
  // Gives up the page's document of the session's note; `locked` clears it
  // fail-closed.
  void clearDocument(const std::shared_ptr<NoteSession>& session, bool locked);
  // Runs `resume` once no clear is pending (at once when none is).
  void waitUntilCleared(std::function<void()> resume);
  void reloadNote(const std::string& reason);
  void retryAfterRecoveryError();

  // ---- The page's settings ----
  // The settings the page should have (from the library settings and the
  // editor look); what differs from what the page has goes to a ready page.
  void setEditorSettings(EditorSettings settings);
  [[nodiscard]] const EditorSettings& pageSettings() const { return pageSettings_; }
  // The settings a freshly loaded page assumes.
  [[nodiscard]] static EditorSettings defaultPageSettings();

  // ---- Going to a heading ----
  struct HeadingEntry {
    std::int64_t level = 0;
    std::string text;
    // "H" + level + " " + text, as the list shows it.
    std::string label;
    friend bool operator==(const HeadingEntry&, const HeadingEntry&) = default;
  };
  // The shown note's headings from the host's own parse, in order; empty
  // with no note shown.
  [[nodiscard]] std::vector<HeadingEntry> headingEntries() const;
  // A "Go to Heading" menu of the headings whose label holds `filter`
  // (case-insensitively; blank matches all); each item's "index" argument
  // is the heading's position for scrollToHeading.
  [[nodiscard]] Menu headingsMenu(const std::string& filter = "") const;

  // ---- Page commands ----
  void focus();
  void scrollToHeading(std::int64_t index);
  void selectRange(std::int64_t anchor, std::int64_t head);
  void perform(EditorCommandName command, std::optional<std::map<std::string, CommandArgument>> args = std::nullopt);
  // Asks the page for its text's checksum; `answer` gets (note id, SHA-256)
  // or nothing when the page cannot answer.
  void requestChecksum(
      std::function<void(const std::optional<std::string>& noteId, const std::optional<std::string>& sha256)> answer);
  // One periodic check: after a change, asks for the page's checksum and
  // reloads the note when it differs from the session's text at the same
  // revision with nothing on its way to the page.
  void checksumTick();
  // Whether the page's text is the session's, answered once: true when no
  // note shows; false while something is on its way, while a recovery error
  // shows, on a different checksum or after `syncTimeout`.
  void confirmInSync(std::function<void(bool)> answer);
  // Asks the page to stop editing the shown note and report its final
  // state; nothing when the page cannot (not ready, another note, a refusal,
  // `freezeTimeout`, a newer question, the page's document given up).
  void freezeForClose(const std::string& noteId, std::function<void(std::optional<FrozenForClose>)> answer);

  // ---- From the page ----
  // One posted body: (reply, error text); an undecodable body gives the
  // error "invalid bridge message".
  [[nodiscard]] std::pair<std::optional<nlohmann::json>, std::optional<std::string>> handleBridgeMessage(
      const nlohmann::json& body);
  [[nodiscard]] std::optional<ChangesReply> dispatch(const EditorToHostMessage& message);

  // ---- From the web view ----
  // Whether the view may load `url`; web links the user activated open
  // outside (through openExternally) and are refused here.
  [[nodiscard]] bool allowsNavigation(const std::string& url, bool linkActivated);
  void handleContentProcessTermination();

  // The heading, table and callout menus the page asks for; the owning view
  // sets how they pop up and reach the clipboard.
  [[nodiscard]] BlockMenus& blockMenus() { return *blockMenus_; }

  // ---- State ----
  [[nodiscard]] EditorStatus& status() { return status_; }
  [[nodiscard]] bool isEditorReady() const { return isEditorReady_; }
  [[nodiscard]] const std::shared_ptr<NoteSession>& session() const { return session_; }
  [[nodiscard]] int pendingClears() const { return pendingClears_; }
  [[nodiscard]] std::int64_t failClosedResets() const { return failClosedResets_; }
  [[nodiscard]] std::int64_t webViewReplacements() const { return webViewReplacements_; }
  [[nodiscard]] int reloadsWithoutAck() const { return reloadsWithoutAck_; }
  [[nodiscard]] bool hasPendingDeliveries(const std::string& noteId) const { return pending_.count(noteId) > 0; }

 private:
  struct PendingDeliveries {
    int loads = 0;
    int externalChanges = 0;
  };
  enum class Counter { loads, externalChanges };
  struct PendingFind {
    std::string noteId;
    std::string query;
    std::vector<std::string> terms;
  };
  using ChecksumAnswer =
      std::function<void(const std::optional<std::string>& noteId, const std::optional<std::string>& sha256)>;

  EditorBridgeController(std::shared_ptr<EditorEnvironment> environment, std::shared_ptr<EditorPage> page,
                         Options options);

  void showLockedPlaceholder(const std::string& noteId);
  void loadIntoPage();
  void deliverExternalChange(const ChangeSet& change);
  void sendPendingFind();
  void send(const HostToEditorMessage& message, std::function<void(const std::optional<std::string>&)> failed);
  void countedSend(const std::string& noteId, Counter counter, const HostToEditorMessage& message,
                   std::function<void(const std::optional<std::string>&)> failed);
  void forgetDeliveries();
  void stopListening();
  void flush(NoteSession& session);
  [[nodiscard]] bool isReadOnly(const Note& note);

  void ready(const EditorMessage::Ready& message);
  [[nodiscard]] ChangesReply changes(const EditorMessage::Changes& message);
  [[nodiscard]] ChangesReply recovery(const EditorMessage::RecoveryText& message);
  void pageError(const EditorMessage::Error& message);
  [[nodiscard]] bool isShown(const std::string& noteId) const { return session_ && session_->noteId() == noteId; }

  void clearLockedDocument();
  void settleClear(std::int64_t clearId, bool confirmed);
  void finishClear();
  void failClosedReset(std::function<void()> completion);
  void replaceWebView();
  void answerChecksumsWithNothing();
  struct FreezeBarrier;
  // Answers the installed question (only the one asked as `requestId`, when
  // given) and removes it.
  void resolveFreezeBarrier(std::optional<FrozenForClose> answer,
                            const std::optional<std::string>& requestId = std::nullopt);
  void handleFrozenForClose(const FrozenForClose& reply);
  void scheduleChecksumTick();
  void pushSettings();
  [[nodiscard]] HostToEditorMessage placeholder() const;

  // Constant after construction.
  std::shared_ptr<EditorEnvironment> environment_;
  std::shared_ptr<EditorPage> page_;
  Options options_;

  std::shared_ptr<BlockMenus> blockMenus_;
  EditorSettings editorSettings_;
  EditorSettings pageSettings_ = defaultPageSettings();
  EditorStatus status_;
  bool isEditorReady_ = false;
  bool focusWhenReady_ = false;
  std::shared_ptr<NoteSession> session_;
  std::shared_ptr<NoteSession> recoverySourceSession_;
  std::optional<ListenerToken> listenerToken_;
  std::uint64_t discardDocumentGeneration_ = 0;
  std::map<std::string, PendingDeliveries> pending_;
  std::int64_t deliveryGeneration_ = 0;
  int reloadsWithoutAck_ = 0;
  std::map<std::string, SelectionRange> lastSelection_;
  std::set<std::string> readOnlyLoaded_;
  std::optional<PendingFind> pendingFind_;
  std::optional<std::pair<std::string, std::int64_t>> pendingHeadingScroll_;
  std::optional<std::tuple<std::string, std::int64_t, std::int64_t>> pendingSelectRange_;
  bool changedSinceChecksum_ = false;
  bool refusedWhileFrozen_ = false;

  // Fail-closed clears.
  std::int64_t nextClearId_ = 0;
  int pendingClears_ = 0;
  std::map<std::int64_t, std::shared_ptr<ScheduledAction>> clearWatchdogs_;
  std::vector<std::function<void()>> clearWaiters_;
  std::int64_t failClosedResets_ = 0;
  std::int64_t webViewReplacements_ = 0;
  // Page reloads after a reset, each settled once by its commit or its
  // watchdog; kept here so that their watchdogs die with the controller.
  struct CommitAttempt {
    bool settled = false;
    std::shared_ptr<ScheduledAction> watchdog;
  };
  std::vector<std::shared_ptr<CommitAttempt>> commitAttempts_;

  // Checksums asked for and not yet answered.
  std::int64_t nextChecksumId_ = 0;
  std::map<std::string, ChecksumAnswer> checksumRequests_;

  struct FreezeBarrier {
    std::string requestId;
    std::string noteId;
    std::function<void(std::optional<FrozenForClose>)> answer;
    std::shared_ptr<ScheduledAction> timer;
  };
  std::unique_ptr<FreezeBarrier> freezeBarrier_;
  std::shared_ptr<ScheduledAction> checksumTimer_;

  // Web process deaths since the last acknowledged change, by time.
  std::deque<DebounceScheduler::Duration> deaths_;
  bool stoppedAfterDeaths_ = false;
};

}  // namespace ravo::app
