#include "RavoNotes/LibraryModel/LibraryModel.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "RavoNotes/LibraryModel/internal/ModelLog.h"
#include "RavoNotesCore/Settings/SettingKey.h"
#include "RavoNotesCore/Settings/Settings.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {

namespace {

std::string describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

std::shared_ptr<LibraryModel> LibraryModel::create(Services services) {
  if (!services.mainLoop) throw std::invalid_argument("LibraryModel needs a main loop");
  if (!services.now) throw std::invalid_argument("LibraryModel needs a clock");
  std::shared_ptr<LibraryModel> model(new LibraryModel(std::move(services)));
  model->start();
  return model;
}

LibraryModel::LibraryModel(Services services) : services_(std::move(services)) {}

LibraryModel::~LibraryModel() {
  close();
}

void LibraryModel::start() {
  std::weak_ptr<LibraryModel> weak = weak_from_this();
  if (services_.takePendingConflictCopies) {
    for (const std::string& id : services_.takePendingConflictCopies()) followConflictCopy(id);
  }
  raiseLaunchBanners();
  if (services_.observeChanges) {
    // However many notifications arrive before the main loop runs the
    // refresh, one refresh reads everything they announced. The flag drops
    // before the read, so a notification during the read schedules another.
    auto pending = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Executor> mainLoop = services_.mainLoop;
    notifierObservation_ = services_.observeChanges([weak, pending, mainLoop] {
      if (pending->exchange(true)) return;
      mainLoop->execute([weak, pending] {
        pending->store(false);
        if (auto model = weak.lock(); model && !model->isClosed_) model->refresh();
      });
    });
  }
  startObservation();
}

ObservationToken LibraryModel::observe(std::function<void(LibraryProperty)> handler) {
  std::uint64_t id = nextObserverId_++;
  observers_.push_back({id, std::move(handler)});
  std::weak_ptr<LibraryModel> weak = weak_from_this();
  return ObservationToken([weak, id] {
    if (auto model = weak.lock()) {
      std::erase_if(model->observers_, [id](const Observer& observer) { return observer.id == id; });
    }
  });
}

void LibraryModel::notify(LibraryProperty property) {
  // A handler may add or drop observers; work on a copy.
  std::vector<Observer> observers = observers_;
  for (const Observer& observer : observers) observer.handler(property);
}

template <class T>
void LibraryModel::assign(T& field, T value, LibraryProperty property) {
  if (field == value) return;
  field = std::move(value);
  notify(property);
}

void LibraryModel::setExpandedTagIDs(std::set<std::string> ids) {
  assign(expandedTagIDs_, std::move(ids), LibraryProperty::expandedTagIDs);
}

void LibraryModel::setNewNoteCaret(std::optional<Caret> caret) {
  assign(newNoteCaret_, std::move(caret), LibraryProperty::newNoteCaret);
}

// ----- Location and refresh -----

void LibraryModel::setScope(SidebarScope scope) {
  if (scope_ == scope) return;
  scope_ = std::move(scope);
  notify(LibraryProperty::scope);
  locationDidChange();
}

void LibraryModel::setWorkspace(std::optional<Workspace> workspace) {
  if (workspace_ == workspace) return;  // equal keys, or both none
  workspace_ = std::move(workspace);
  notify(LibraryProperty::workspace);
  locationDidChange();
}

void LibraryModel::setLocation(SidebarScope scope, std::optional<Workspace> workspace) {
  bool changes = scope_ != scope || workspace_ != workspace;
  isChangingLocation_ = true;
  setScope(std::move(scope));
  setWorkspace(std::move(workspace));
  isChangingLocation_ = false;
  if (changes) locationDidChange();
}

void LibraryModel::locationDidChange() {
  if (isChangingLocation_) return;
  startObservation();
}

void LibraryModel::startObservation() {
  if (isClosed_) return;
  observation_.reset();
  std::weak_ptr<LibraryModel> weak = weak_from_this();
  std::function<Date()> now = services_.now;
  observation_ = LibraryQueries::observeSnapshot(
      scope_, workspace_, services_.database, services_.calendar, [now] { return now(); }, services_.mainLoop,
      [](std::exception_ptr error) { appLog().error("library observation failed: " + describe(std::move(error))); },
      [weak](const LibrarySnapshot& snapshot) {
        if (auto model = weak.lock(); model && !model->isClosed_) model->applySnapshot(snapshot);
      });
}

void LibraryModel::refresh() {
  try {
    Date now = services_.now();
    LibrarySnapshot snapshot = services_.database.pool()->read(
        [&](Database& db) { return LibraryQueries::snapshot(scope_, workspace_, now, services_.calendar, db); });
    applySnapshot(snapshot);
  } catch (const std::exception& error) {
    appLog().error(std::string("library refresh failed: ") + error.what());
  }
}

void LibraryModel::applySnapshot(const LibrarySnapshot& snapshot) {
  if (snapshot.items != scopeItems_) {
    scopeItems_ = snapshot.items;
    updateItems();
  }
  assign(tagTree_, snapshot.tagTree, LibraryProperty::tagTree);
  assign(counts_, snapshot.counts, LibraryProperty::counts);
  assign(sort_, snapshot.sort, LibraryProperty::sort);
  assign(workspaceChoices_, snapshot.workspaceChoices, LibraryProperty::workspaceChoices);
  assign(workspaceTagExists_, snapshot.workspaceExists, LibraryProperty::workspaceTagExists);
  refreshUnlistedFocusedItem();
}

void LibraryModel::updateItems() {
  assign(items_, scopeItems_, LibraryProperty::items);
}

void LibraryModel::followTagRename(const std::string& from, const std::string& to) {
  SidebarScope scope = scope_;
  if (scope_.kind() == SidebarScope::Kind::tag) {
    if (auto renamed = NoteTextEdits::renamedTagPath(scope_.tagPath(), from, to)) scope = SidebarScope::tag(*renamed);
  }
  std::optional<Workspace> workspace = workspace_;
  if (workspace_) {
    if (auto renamed = NoteTextEdits::renamedTagPath(workspace_->path(), from, to)) workspace = Workspace(*renamed);
  }
  bool workspacePathSame =
      (workspace.has_value() == workspace_.has_value()) && (!workspace || workspace->path() == workspace_->path());
  if (scope == scope_ && workspacePathSame) return;
  if (!workspacePathSame && workspace == workspace_) {
    // The same key under a new spelling: store it without a restart.
    workspace_ = workspace;
    notify(LibraryProperty::workspace);
  }
  setLocation(std::move(scope), std::move(workspace));
  refresh();
}

void LibraryModel::close() {
  if (isClosed_) return;
  isClosed_ = true;
  if (services_.setOpenNotes) services_.setOpenNotes({});
  observation_.reset();
  notifierObservation_.reset();
}

// ----- Selection, focus, history -----

std::vector<std::string> LibraryModel::listedIDs() const {
  std::vector<std::string> ids;
  ids.reserve(items_.size());
  for (const NoteListItem& item : items_) ids.push_back(item.id);
  return ids;
}

bool LibraryModel::isListed(const std::string& id) const {
  return std::any_of(items_.begin(), items_.end(), [&](const NoteListItem& item) { return item.id == id; });
}

void LibraryModel::select(std::set<std::string> ids) {
  std::optional<std::string> focus;
  if (ids.size() == 1) {
    focus = *ids.begin();
  } else if (focusedNoteID_ && ids.contains(*focusedNoteID_)) {
    focus = focusedNoteID_;
  } else {
    for (const NoteListItem& item : items_) {
      if (ids.contains(item.id)) {
        focus = item.id;
        break;
      }
    }
  }
  assign(selectedNoteIDs_, std::move(ids), LibraryProperty::selectedNoteIDs);
  setFocusedNoteID(std::move(focus));
}

void LibraryModel::setFocusedNoteID(std::optional<std::string> id) {
  if (focusedNoteID_ == id) return;
  focusedNoteID_ = std::move(id);
  notify(LibraryProperty::focusedNoteID);
  focusedNoteIDDidChange();
}

void LibraryModel::focusedNoteIDDidChange() {
  if (isClosed_) return;
  if (services_.setOpenNotes) {
    services_.setOpenNotes(focusedNoteID_ ? std::set<std::string>{*focusedNoteID_} : std::set<std::string>{});
  }
  if (focusedNoteID_) {
    history_.visit(*focusedNoteID_);
    notify(LibraryProperty::history);
  }
  refreshUnlistedFocusedItem();
}

void LibraryModel::refreshUnlistedFocusedItem() {
  std::optional<NoteListItem> row;
  if (focusedNoteID_ && !isListed(*focusedNoteID_)) {
    try {
      row = services_.database.pool()->read([&](Database& db) { return LibraryQueries::item(*focusedNoteID_, db); });
    } catch (const std::exception&) {
      row.reset();
    }
  }
  assign(unlistedFocusedItem_, std::move(row), LibraryProperty::unlistedFocusedItem);
}

void LibraryModel::reconcileSelection() {
  if (focusedNoteID_ && isListed(*focusedNoteID_)) {
    std::set<std::string> selection;
    for (const NoteListItem& item : items_) {
      if (selectedNoteIDs_.contains(item.id)) selection.insert(item.id);
    }
    selection.insert(*focusedNoteID_);
    assign(selectedNoteIDs_, std::move(selection), LibraryProperty::selectedNoteIDs);
  } else if (!items_.empty()) {
    std::string first = items_.front().id;
    setFocusedNoteID(first);
    assign(selectedNoteIDs_, std::set<std::string>{first}, LibraryProperty::selectedNoteIDs);
  } else {
    setFocusedNoteID(std::nullopt);
    assign(selectedNoteIDs_, std::set<std::string>{}, LibraryProperty::selectedNoteIDs);
  }
}

bool LibraryModel::noteExists(const std::string& id) const {
  try {
    return services_.store.note(id).has_value();
  } catch (const std::exception&) {
    return false;
  }
}

void LibraryModel::goBack() {
  std::optional<std::string> reached = history_.goBack([this](const std::string& id) { return noteExists(id); });
  notify(LibraryProperty::history);
  if (reached) revealNote(*reached);
}

void LibraryModel::goForward() {
  std::optional<std::string> reached = history_.goForward([this](const std::string& id) { return noteExists(id); });
  notify(LibraryProperty::history);
  if (reached) revealNote(*reached);
}

void LibraryModel::leaveWorkspaceIfOutside(const std::string& id) {
  if (!workspace_ || !noteExists(id)) return;
  try {
    bool inside = services_.database.pool()->read([&](Database& db) { return workspace_->contains(id, db); });
    if (!inside) setLocation(scope_, std::nullopt);
  } catch (const std::exception&) {
    // Unknown: stay in the workspace.
  }
}

void LibraryModel::revealNote(const std::string& id) {
  leaveWorkspaceIfOutside(id);
  if (!isListed(id)) {
    std::optional<Note> note;
    try {
      note = services_.store.note(id);
    } catch (const std::exception&) {
      return;
    }
    if (!note) return;
    switch (note->location) {
      case NoteLocation::notes:
        setScope(SidebarScope::notes());
        break;
      case NoteLocation::archive:
        setScope(SidebarScope::archive());
        break;
      case NoteLocation::trash:
        setScope(SidebarScope::trash());
        break;
    }
    refresh();
  }
  assign(selectedNoteIDs_, std::set<std::string>{id}, LibraryProperty::selectedNoteIDs);
  setFocusedNoteID(id);
}

void LibraryModel::showNote(const std::string& id) {
  std::optional<Note> note;
  try {
    note = services_.store.note(id);
  } catch (const std::exception&) {
    return;
  }
  if (!note || note->location == NoteLocation::trash) return;
  leaveWorkspaceIfOutside(id);
  refresh();
  if (!isListed(id)) {
    setScope(note->location == NoteLocation::archive ? SidebarScope::archive() : SidebarScope::notes());
    reconcileSelection();
  }
  select({id});
}

// ----- Banners -----

void LibraryModel::setBanner(std::optional<LibraryBanner> banner) {
  assign(banner_, std::move(banner), LibraryProperty::banner);
}

void LibraryModel::showBanner(LibraryBanner banner) {
  if (!banner_) {
    setBanner(std::move(banner));
    return;
  }
  if (*banner_ == banner) return;
  if (std::find(queuedBanners_.begin(), queuedBanners_.end(), banner) != queuedBanners_.end()) return;
  queuedBanners_.push_back(std::move(banner));
}

void LibraryModel::dismissBanner() {
  if (queuedBanners_.empty()) {
    setBanner(std::nullopt);
    return;
  }
  LibraryBanner next = std::move(queuedBanners_.front());
  queuedBanners_.erase(queuedBanners_.begin());
  setBanner(std::move(next));
}

void LibraryModel::followConflictCopy(const std::string& noteId) {
  if (banner_) {
    if (auto* shown = std::get_if<banners::ConflictCopiesCreated>(&*banner_)) {
      banners::ConflictCopiesCreated grown = *shown;
      grown.noteIds.push_back(noteId);
      setBanner(LibraryBanner(std::move(grown)));
      return;
    }
  }
  for (LibraryBanner& queued : queuedBanners_) {
    if (auto* copies = std::get_if<banners::ConflictCopiesCreated>(&queued)) {
      copies->noteIds.push_back(noteId);
      return;
    }
  }
  showBanner(banners::ConflictCopiesCreated{{noteId}});
}

void LibraryModel::showConflictCopies() {
  if (!banner_ || !std::holds_alternative<banners::ConflictCopiesCreated>(*banner_)) return;
  std::vector<std::string> copies = std::get<banners::ConflictCopiesCreated>(*banner_).noteIds;
  dismissBanner();
  for (const std::string& id : copies) {
    if (!workspace_ || !noteExists(id)) continue;
    try {
      bool inside = services_.database.pool()->read([&](Database& db) { return workspace_->contains(id, db); });
      if (!inside) setLocation(scope_, std::nullopt);
    } catch (const std::exception&) {
      // A copy that cannot be checked does not move the window.
    }
  }
  setScope(SidebarScope::notes());
  refresh();
  std::optional<std::string> first = copies.empty() ? std::nullopt : std::optional<std::string>(copies.front());
  assign(selectedNoteIDs_, std::set<std::string>(copies.begin(), copies.end()), LibraryProperty::selectedNoteIDs);
  setFocusedNoteID(std::move(first));
}

void LibraryModel::raiseLaunchBanners() {
  for (const auto& source : services_.launchJournalCounts) {
    if (banner_) break;
    std::optional<std::int64_t> count;
    try {
      count = source();
    } catch (const std::exception&) {
      count.reset();
    }
    if (count && *count > 0) setBanner(LibraryBanner(banners::JournalsMovedAside{*count}));
  }
  if (services_.takeVoiceRecordingRemoved && services_.takeVoiceRecordingRemoved()) {
    showBanner(banners::VoiceRecordingRemoved{});
  }
}

// ----- Creating notes -----

std::vector<NoteTextEdits::TagToken> LibraryModel::impliedTags() const {
  std::vector<NoteTextEdits::TagToken> tags;
  if (scope_.kind() == SidebarScope::Kind::tag) tags.push_back(NoteTextEdits::tagToken(scope_.tagPath()));
  return tags;
}

std::vector<std::string> LibraryModel::impliedTagNames() const {
  std::vector<std::string> names;
  for (const NoteTextEdits::TagToken& tag : impliedTags()) names.push_back(tag.name);
  return names;
}

LibraryModel::Caret LibraryModel::createNote() {
  std::vector<std::string> names = impliedTagNames();
  std::optional<NoteTextEdits::WorkspaceRef> workspace;
  if (workspace_) workspace = NoteTextEdits::WorkspaceRef{workspace_->path(), workspace_->key()};
  std::vector<std::string> tokens = NoteTextEdits::newNoteTagTokens({}, names, workspace);
  std::string text;
  std::int64_t offset = 0;
  if (!tokens.empty()) {
    std::string line;
    for (const std::string& token : tokens) {
      if (!line.empty()) line += ' ';
      line += token;
    }
    TagPosition position = Settings(services_.database).tagPosition();
    if (position == TagPosition::top) {
      text = line + "\n\n";
      offset = icu::UnicodeString::fromUTF8(text).length();
    } else {
      text = "\n\n" + line;
    }
  }
  Note note = services_.store.create(text, services_.now());
  return Caret{note.id, offset};
}

std::string LibraryModel::revealCreatedNote(const std::string& id, std::optional<std::int64_t> caretOffset) {
  setNewNoteCaret(caretOffset ? std::optional<Caret>(Caret{id, *caretOffset}) : std::nullopt);
  refresh();
  bool inScope =
      std::any_of(scopeItems_.begin(), scopeItems_.end(), [&](const NoteListItem& item) { return item.id == id; });
  if (!inScope) setScope(SidebarScope::notes());
  assign(selectedNoteIDs_, std::set<std::string>{id}, LibraryProperty::selectedNoteIDs);
  setFocusedNoteID(id);
  return id;
}

}  // namespace ravo
