// The window's commands on the selected (or given) notes, and the undoable
// move to the trash or the archive.
#include <algorithm>
#include <cassert>
#include <unordered_set>

#include "RavoNotes/LibraryModel/LibraryModel.h"
#include "RavoNotes/LibraryModel/internal/ModelLog.h"
#include "RavoNotes/Undo/UndoManager.h"
#include "RavoNotesCore/Library/AppIdentity.h"
#include "RavoNotesCore/Queries/EditorState.h"

namespace ravo {

std::string LibraryModel::actionName(Relocation relocation) {
  return relocation == Relocation::trash ? "Move to Trash" : "Archive";
}

namespace {
std::string lowercased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}
}  // namespace

void LibraryModel::failed(const std::string& action, std::size_t count, const std::string& error,
                          const std::string& bannerAction) {
  appLog().error(action + " of " + std::to_string(count) + " notes failed: " + error);
  setBanner(LibraryBanner(banners::CommandFailed{bannerAction}));
}

void LibraryModel::runNoteCommand(const std::string& action, const std::optional<std::vector<std::string>>& ids,
                                  bool fixFocus, const std::function<void(const std::vector<std::string>&)>& body) {
  refresh();
  std::vector<std::string> previous = listedIDs();
  std::vector<std::string> targets;
  if (ids) {
    targets = *ids;
  } else {
    for (const std::string& id : previous) {
      if (selectedNoteIDs_.contains(id)) targets.push_back(id);
    }
  }
  if (targets.empty()) return;
  try {
    body(targets);
  } catch (const std::exception& error) {
    failed(action, targets.size(), error.what(), action);
  }
  refresh();
  if (fixFocus) moveFocusAfterRemoval(previous);
}

void LibraryModel::togglePin(const std::optional<std::vector<std::string>>& ids) {
  runNoteCommand("pin", ids, true, [this](const std::vector<std::string>& targets) {
    std::unordered_set<std::string> wanted(targets.begin(), targets.end());
    bool allPinned = true;
    bool any = false;
    for (const NoteListItem& item : items_) {
      if (!wanted.contains(item.id)) continue;
      any = true;
      allPinned = allPinned && item.isPinned;
    }
    // No targeted row counts as all pinned: the command unpins.
    bool pinned = !(allPinned || !any);
    std::optional<std::string> inTag;
    if (scope_.kind() == SidebarScope::Kind::tag) inTag = scope_.tagPath();
    services_.store.setPinned(targets, pinned, inTag);
  });
}

void LibraryModel::toggleReadOnly(const std::optional<std::vector<std::string>>& ids) {
  bool allReadOnly = true;
  bool any = false;
  for (const NoteListItem& item : items_) {
    if (!selectedNoteIDs_.contains(item.id)) continue;
    any = true;
    allReadOnly = allReadOnly && item.isReadOnly;
  }
  bool readOnly = !(any && allReadOnly);
  if (services_.flushAllSessions) services_.flushAllSessions();
  runNoteCommand("read-only", ids, true, [this, readOnly](const std::vector<std::string>& targets) {
    for (const std::string& id : targets) EditorState::setReadOnly(services_.store, id, readOnly);
  });
}

void LibraryModel::trashNotes(const std::optional<std::vector<std::string>>& ids) {
  runNoteCommand("trash", ids, true,
                 [this](const std::vector<std::string>& targets) { services_.store.trash(targets, services_.now()); });
}

void LibraryModel::archiveNotes(const std::optional<std::vector<std::string>>& ids) {
  runNoteCommand("archive", ids, true, [this](const std::vector<std::string>& targets) {
    services_.store.archive(targets, services_.now());
  });
}

void LibraryModel::restoreNotes(const std::optional<std::vector<std::string>>& ids) {
  runNoteCommand("restore", ids, true,
                 [this](const std::vector<std::string>& targets) { services_.store.restore(targets); });
}

void LibraryModel::deleteNotesForGood(const std::optional<std::vector<std::string>>& ids) {
  runNoteCommand("delete", ids, true, [this](const std::vector<std::string>& targets) {
    if (services_.deleteNotesForGood) {
      services_.deleteNotesForGood(targets);
    } else {
      services_.store.deletePermanently(targets);
    }
  });
}

void LibraryModel::removeTagFromNotes(const std::string& tagPath, const std::optional<std::vector<std::string>>& ids) {
  runNoteCommand("remove tag", ids, true, [this, &tagPath](const std::vector<std::string>& targets) {
    services_.store.removeTag(tagPath, targets, services_.now(), false);
  });
}

void LibraryModel::setNotePinned(const std::string& id, bool pinned) {
  runNoteCommand("pin", std::vector<std::string>{id}, false, [this, pinned](const std::vector<std::string>& targets) {
    std::optional<std::string> inTag;
    if (scope_.kind() == SidebarScope::Kind::tag && isListed(targets.front())) inTag = scope_.tagPath();
    services_.store.setPinned(targets, pinned, inTag);
  });
}

void LibraryModel::setNoteReadOnly(const std::string& id, bool readOnly) {
  runNoteCommand("read-only", std::vector<std::string>{id}, false,
                 [this, readOnly](const std::vector<std::string>& targets) {
                   EditorState::setReadOnly(services_.store, targets.front(), readOnly);
                 });
}

bool LibraryModel::trashOrArchive(const std::vector<std::string>& ids, Relocation relocation,
                                  const std::shared_ptr<UndoManager>& undoManager) {
  if (ids.empty()) return true;
  std::vector<std::string> previous = listedIDs();
  std::string name = actionName(relocation);
  try {
    if (relocation == Relocation::trash) {
      services_.store.trash(ids, services_.now());
    } else {
      services_.store.archive(ids, services_.now());
    }
  } catch (const std::exception& error) {
    failed(name, ids.size(), error.what(), lowercased(name));
    return false;
  }
  refresh();
  moveFocusAfterRemoval(previous);
  if (undoManager) {
    std::weak_ptr<LibraryModel> weak = weak_from_this();
    std::weak_ptr<UndoManager> weakManager = undoManager;
    undoManager->registerUndo([weak, ids, relocation, weakManager] {
      if (auto model = weak.lock()) model->undoRelocation(ids, relocation, weakManager);
    });
    undoManager->setActionName(name);
  }
  return true;
}

void LibraryModel::undoRelocation(const std::vector<std::string>& ids, Relocation relocation,
                                  const std::weak_ptr<UndoManager>& undoManager) {
  // Restoring changes only where the notes live: an edit made since the
  // move stays.
  try {
    services_.store.restore(ids);
  } catch (const std::exception& error) {
    appLog().error("undo " + actionName(relocation) + " failed: " + error.what());
  }
  refresh();
  if (auto manager = undoManager.lock()) {
    std::weak_ptr<LibraryModel> weak = weak_from_this();
    std::weak_ptr<UndoManager> weakManager = manager;
    manager->registerUndo([weak, ids, relocation, weakManager] {
      if (auto model = weak.lock()) model->redoRelocation(ids, relocation, weakManager);
    });
    manager->setActionName(actionName(relocation));
  }
}

void LibraryModel::redoRelocation(const std::vector<std::string>& ids, Relocation relocation,
                                  const std::weak_ptr<UndoManager>& undoManager) {
  (void)trashOrArchive(ids, relocation, undoManager.lock());
}

void LibraryModel::emptyTrash() {
  std::vector<std::string> previous = listedIDs();
  try {
    std::vector<std::string> ids;
    for (const Note& note : services_.store.allNotes(NoteLocation::trash)) ids.push_back(note.id);
    if (services_.emptyTrash) {
      services_.emptyTrash(ids);
    } else {
      (void)services_.store.emptyTrash(ids);
    }
  } catch (const std::exception& error) {
    appLog().error(std::string("empty trash failed: ") + error.what());
    setBanner(LibraryBanner(banners::CommandFailed{"empty trash"}));
  }
  refresh();
  moveFocusAfterRemoval(previous);
}

void LibraryModel::moveFocusAfterRemoval(const std::vector<std::string>& previous) {
  std::unordered_set<std::string> listed;
  for (const NoteListItem& item : items_) listed.insert(item.id);
  std::set<std::string> kept;
  for (const std::string& id : selectedNoteIDs_) {
    if (listed.contains(id)) kept.insert(id);
  }
  assign(selectedNoteIDs_, std::move(kept), LibraryProperty::selectedNoteIDs);
  if (!focusedNoteID_ || listed.contains(*focusedNoteID_)) return;
  std::optional<std::string> focus;
  auto at = std::find(previous.begin(), previous.end(), *focusedNoteID_);
  if (at != previous.end()) {
    auto after = std::find_if(at + 1, previous.end(), [&](const std::string& id) { return listed.contains(id); });
    if (after != previous.end()) {
      focus = *after;
    } else {
      for (auto before = at; before != previous.begin();) {
        --before;
        if (listed.contains(*before)) {
          focus = *before;
          break;
        }
      }
    }
  }
  setFocusedNoteID(focus);
  assign(selectedNoteIDs_, focus ? std::set<std::string>{*focus} : std::set<std::string>{},
         LibraryProperty::selectedNoteIDs);
}

bool LibraryModel::isArchived(const std::string& id) const {
  try {
    std::optional<Note> note = services_.store.note(id);
    return note && note->location == NoteLocation::archive;
  } catch (const std::exception&) {
    return false;
  }
}

std::string LibraryModel::openNoteURL(const std::string& id) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : id) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return AppIdentity::current().urlSchemes().front() + "://x-callback-url/open-note?id=" + encoded;
}

void LibraryModel::copyNoteLink(const std::string& id) {
  if (services_.copyText) services_.copyText(openNoteURL(id));
}

}  // namespace ravo
