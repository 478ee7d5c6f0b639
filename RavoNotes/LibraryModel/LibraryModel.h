#pragma once
// The view model of one library window: the sidebar scope and workspace, the
// listed notes, tag tree, counts and order (from the library snapshot), the
// selection, the focused note and its history, the banner over the list, and
// the window's note commands.
//
// Observing: observe() hands every change of an observable property to the
// handler as a LibraryProperty. Every setter compares first and stays silent
// when the value is equal (workspaces compare by key), so an unchanged
// library refreshes no view.
//
// Staying current: the model observes the snapshot of its scope and
// workspace (restarted on every location change), refreshes after its own
// commands, and follows writes of other processes through the change
// notification. Notifications arrive on the notifier's thread; however many
// arrive before the main loop gets to them, they schedule one refresh.
//
// Threads: main loop only, except that the notification handler (which only
// posts) may run anywhere. Everything the model hands out (the notification
// handler, observations, undo actions) holds it weakly and does nothing once
// it is gone or closed. GTK stays out: views adapt the properties.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RavoNotes/LibraryModel/LibraryBanner.h"
#include "RavoNotes/LibraryModel/NoteHistory.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Calendar.h"
#include "RavoNotesCore/Database/Executor.h"
#include "RavoNotesCore/Database/NoteListItem.h"
#include "RavoNotesCore/Database/ObservationToken.h"
#include "RavoNotesCore/Library/Workspace.h"
#include "RavoNotesCore/Queries/LibraryQueries.h"
#include "RavoNotesCore/Queries/SidebarScope.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Store/NoteTextEdits.h"

namespace ravo {

class UndoManager;

enum class LibraryProperty {
  scope,
  workspace,
  workspaceChoices,
  workspaceTagExists,
  selectedNoteIDs,
  focusedNoteID,
  unlistedFocusedItem,
  history,
  items,
  tagTree,
  expandedTagIDs,
  counts,
  sort,
  banner,
  newNoteCaret,
};

class LibraryModel : public std::enable_shared_from_this<LibraryModel> {
 public:
  // What the model uses of the application. Hooks left empty do nothing
  // (or, for the deletes, go straight to the store).
  struct Services {
    AppDatabase database;
    NoteStore store;
    // The main loop: snapshot deliveries and notification refreshes run here.
    std::shared_ptr<Executor> mainLoop;
    Calendar calendar = Calendar::utc();
    std::function<Date()> now;
    // Registers the cross-process change handler (it may be called on any
    // thread); none: the model follows only its own process.
    std::function<ObservationToken(std::function<void()>)> observeChanges;
    // The notes this window shows, after every focus change and (empty) on close.
    std::function<void(const std::set<std::string>&)> setOpenNotes;
    // Writes every open editing session's pending text to the store.
    std::function<void()> flushAllSessions;
    // Open sessions and editors catch up with notes changed behind them.
    std::function<void()> noteLockStateDidChange;
    // Settle open sessions, then delete for good / empty the trash of the given ids.
    std::function<void(const std::vector<std::string>&)> deleteNotesForGood;
    std::function<void(const std::vector<std::string>&)> emptyTrash;
    // Writes one line of plain text to the clipboard.
    std::function<void(const std::string&)> copyText;
    // Conflict copies made before this window existed; taken once at creation.
    std::function<std::vector<std::string>()> takePendingConflictCopies;
    // What the launch recovered, in the order the launch banner checks it:
    // each source gives a count, or none when it cannot be read.
    std::vector<std::function<std::optional<std::int64_t>()>> launchJournalCounts;
    // True once when launch removed an unreadable voice recording (the first
    // window to ask takes it).
    std::function<bool()> takeVoiceRecordingRemoved;
  };

  // Where the editor puts the caret in a just-created note.
  struct Caret {
    std::string noteId;
    std::int64_t utf16Offset = 0;
    friend bool operator==(const Caret&, const Caret&) = default;
  };

  // The two undoable moves.
  enum class Relocation { archive, trash };
  [[nodiscard]] static std::string actionName(Relocation relocation);

  // Builds the model and starts observing (the first snapshot may arrive
  // before this returns or on a later turn of the main loop). Throws
  // std::invalid_argument when mainLoop or now is missing.
  [[nodiscard]] static std::shared_ptr<LibraryModel> create(Services services);
  ~LibraryModel();
  LibraryModel(const LibraryModel&) = delete;
  LibraryModel& operator=(const LibraryModel&) = delete;

  // Calls `handler` with each changed property until the token goes.
  [[nodiscard]] ObservationToken observe(std::function<void(LibraryProperty)> handler);

  // ----- State -----
  [[nodiscard]] const SidebarScope& scope() const { return scope_; }
  [[nodiscard]] const std::optional<Workspace>& workspace() const { return workspace_; }
  [[nodiscard]] const WorkspaceChoices& workspaceChoices() const { return workspaceChoices_; }
  [[nodiscard]] bool workspaceTagExists() const { return workspaceTagExists_; }
  [[nodiscard]] const std::set<std::string>& selectedNoteIDs() const { return selectedNoteIDs_; }
  [[nodiscard]] const std::optional<std::string>& focusedNoteID() const { return focusedNoteID_; }
  [[nodiscard]] const std::optional<NoteListItem>& unlistedFocusedItem() const { return unlistedFocusedItem_; }
  [[nodiscard]] const NoteHistory& history() const { return history_; }
  [[nodiscard]] const std::vector<NoteListItem>& items() const { return items_; }
  [[nodiscard]] const std::vector<NoteListItem>& scopeItems() const { return scopeItems_; }
  [[nodiscard]] const std::vector<TagNode>& tagTree() const { return tagTree_; }
  [[nodiscard]] const std::set<std::string>& expandedTagIDs() const { return expandedTagIDs_; }
  [[nodiscard]] const SidebarCounts& counts() const { return counts_; }
  [[nodiscard]] NoteSort sort() const { return sort_; }
  [[nodiscard]] const std::optional<LibraryBanner>& banner() const { return banner_; }
  [[nodiscard]] const std::vector<LibraryBanner>& queuedBanners() const { return queuedBanners_; }
  [[nodiscard]] const std::optional<Caret>& newNoteCaret() const { return newNoteCaret_; }
  [[nodiscard]] bool isClosed() const { return isClosed_; }

  void setExpandedTagIDs(std::set<std::string> ids);
  void setNewNoteCaret(std::optional<Caret> caret);
  // The window's undo manager, held weakly.
  void setUndoManager(const std::shared_ptr<UndoManager>& undoManager) { undoManager_ = undoManager; }

  // ----- Location and refresh -----
  // A changed scope (workspace key) restarts the observation; the list
  // follows with its first delivery.
  void setScope(SidebarScope scope);
  void setWorkspace(std::optional<Workspace> workspace);
  // Both as one change: at most one restart.
  void setLocation(SidebarScope scope, std::optional<Workspace> workspace);
  // Reads the snapshot now and applies it; a failure is logged and changes nothing.
  void refresh();
  // Applies a snapshot; never moves the selection or the focus.
  void applySnapshot(const LibrarySnapshot& snapshot);
  // The handler of tag renames: a scope or workspace under `from` moves to `to`.
  void followTagRename(const std::string& from, const std::string& to);
  // Stops observing and leaves the environment; later calls do nothing.
  void close();

  // ----- Selection, focus, history -----
  // The selection becomes `ids`; one id becomes the focus, otherwise the
  // focus stays when selected, else the first selected listed note, else none.
  void select(std::set<std::string> ids);
  void setFocusedNoteID(std::optional<std::string> id);
  // Selection and focus made consistent with `items`.
  void reconcileSelection();
  void goBack();
  void goForward();
  // Shows and focuses the note wherever it is (workspace left, scope switched).
  void revealNote(const std::string& id);
  // The info panel's reveal; nothing for a note in the Trash.
  void showNote(const std::string& id);
  void leaveWorkspaceIfOutside(const std::string& id);
  [[nodiscard]] bool noteExists(const std::string& id) const;

  // ----- Banners -----
  // Replaces the shown banner at once; the queue stays.
  void setBanner(std::optional<LibraryBanner> banner);
  // Shows the banner, or queues it unless an equal one is shown or queued.
  void showBanner(LibraryBanner banner);
  void dismissBanner();
  // Gathers conflict copies into one banner.
  void followConflictCopy(const std::string& noteId);
  // The action of a conflict-copy banner: shows and selects the copies.
  void showConflictCopies();

  // ----- Creating notes -----
  // The tags a new note carries (name and written token). Throws
  // StoreError(invalidTag) when the scope's tag is not a valid tag.
  [[nodiscard]] std::vector<NoteTextEdits::TagToken> impliedTags() const;
  [[nodiscard]] std::vector<std::string> impliedTagNames() const;
  // Creates the note with its implied tags; throws the store's error.
  [[nodiscard]] Caret createNote();
  // Shows the created note, selected and focused; returns its id.
  std::string revealCreatedNote(const std::string& id, std::optional<std::int64_t> caretOffset);

  // ----- Note commands -----
  // Runs `body` over the ids (or the listed selection, in list order) with a
  // refresh before and after; a failure is logged and shown as a
  // commandFailed banner with `action`. With `fixFocus` the focus moves on
  // when its note left the list.
  void runNoteCommand(const std::string& action, const std::optional<std::vector<std::string>>& ids, bool fixFocus,
                      const std::function<void(const std::vector<std::string>&)>& body);
  void togglePin(const std::optional<std::vector<std::string>>& ids = std::nullopt);
  void toggleReadOnly(const std::optional<std::vector<std::string>>& ids = std::nullopt);
  void trashNotes(const std::optional<std::vector<std::string>>& ids = std::nullopt);
  void archiveNotes(const std::optional<std::vector<std::string>>& ids = std::nullopt);
  void restoreNotes(const std::optional<std::vector<std::string>>& ids = std::nullopt);
  void deleteNotesForGood(const std::optional<std::vector<std::string>>& ids = std::nullopt);
  void removeTagFromNotes(const std::string& tagPath,
                          const std::optional<std::vector<std::string>>& ids = std::nullopt);
  void setNotePinned(const std::string& id, bool pinned);
  void setNoteReadOnly(const std::string& id, bool readOnly);
  // Moves the notes with undo on `undoManager` (none: no undo). True when
  // done or nothing to do; false when the store refused (banner shown).
  bool trashOrArchive(const std::vector<std::string>& ids, Relocation relocation,
                      const std::shared_ptr<UndoManager>& undoManager);
  void emptyTrash();
  // The focus follows its note out of the list (to the next listed note of
  // `previous`, else the nearest one before it).
  void moveFocusAfterRemoval(const std::vector<std::string>& previous);
  [[nodiscard]] bool isArchived(const std::string& id) const;
  // The note's open link on the clipboard.
  void copyNoteLink(const std::string& id);
  // The open link of a note: first URL scheme, host "x-callback-url", path
  // "/open-note", query item "id".
  [[nodiscard]] static std::string openNoteURL(const std::string& id);

 private:
  explicit LibraryModel(Services services);
  void start();
  void notify(LibraryProperty property);
  template <class T>
  void assign(T& field, T value, LibraryProperty property);
  void locationDidChange();
  void startObservation();
  void updateItems();
  void focusedNoteIDDidChange();
  void refreshUnlistedFocusedItem();
  void raiseLaunchBanners();
  void undoRelocation(const std::vector<std::string>& ids, Relocation relocation,
                      const std::weak_ptr<UndoManager>& undoManager);
  void redoRelocation(const std::vector<std::string>& ids, Relocation relocation,
                      const std::weak_ptr<UndoManager>& undoManager);
  [[nodiscard]] std::vector<std::string> listedIDs() const;
  [[nodiscard]] bool isListed(const std::string& id) const;
  void failed(const std::string& action, std::size_t count, const std::string& error, const std::string& bannerAction);

  // Constant after construction.
  Services services_;

  // Observable state.
  SidebarScope scope_ = SidebarScope::notes();
  std::optional<Workspace> workspace_;
  WorkspaceChoices workspaceChoices_;
  bool workspaceTagExists_ = true;
  std::set<std::string> selectedNoteIDs_;
  std::optional<std::string> focusedNoteID_;
  std::optional<NoteListItem> unlistedFocusedItem_;
  NoteHistory history_{100};
  std::vector<NoteListItem> items_;
  std::vector<TagNode> tagTree_;
  std::set<std::string> expandedTagIDs_;
  SidebarCounts counts_;
  NoteSort sort_ = NoteSort::modifiedDescending;
  std::optional<LibraryBanner> banner_;
  std::optional<Caret> newNoteCaret_;

  // Plain state.
  std::vector<NoteListItem> scopeItems_;
  std::vector<LibraryBanner> queuedBanners_;
  std::weak_ptr<UndoManager> undoManager_;
  std::optional<ObservationToken> observation_;
  std::optional<ObservationToken> notifierObservation_;
  bool isClosed_ = false;
  bool isChangingLocation_ = false;

  struct Observer {
    std::uint64_t id;
    std::function<void(LibraryProperty)> handler;
  };
  std::vector<Observer> observers_;
  std::uint64_t nextObserverId_ = 1;
};

}  // namespace ravo
