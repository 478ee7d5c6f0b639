#include "RavoNotes/Undo/UndoManager.h"

#include <exception>
#include <utility>

#include "RavoNotesCore/Support/Log.h"

namespace ravo {

namespace {
const log::Logger& logger() {
  static const log::Logger instance("app");
  return instance;
}
}  // namespace

void UndoManager::registerUndo(Action action) {
  if (!open_) {
    open_ = Group{};
    // A new edit makes the redo stack meaningless; undo and redo build the
    // inverse of what they run, which must keep it.
    if (mode_ == Mode::normal) redoStack_.clear();
  }
  open_->actions.push_back(std::move(action));
}

void UndoManager::setActionName(std::string name) {
  if (open_) {
    open_->name = std::move(name);
  } else if (mode_ == Mode::normal && !undoStack_.empty()) {
    undoStack_.back().name = std::move(name);
  }
}

void UndoManager::beginGroup() {
  if (explicitDepth_++ == 0) {
    closeOpenGroup();
    if (mode_ == Mode::normal) redoStack_.clear();
    open_ = Group{};
  }
}

void UndoManager::endGroup() {
  if (explicitDepth_ == 0) return;
  if (--explicitDepth_ == 0) closeOpenGroup();
}

void UndoManager::endEventGroup() {
  if (explicitDepth_ == 0 && mode_ == Mode::normal) closeOpenGroup();
}

bool UndoManager::canUndo() const {
  return !undoStack_.empty() || (open_ && !open_->actions.empty() && mode_ == Mode::normal);
}

std::string UndoManager::undoActionName() const {
  if (open_ && !open_->actions.empty() && mode_ == Mode::normal) return open_->name;
  return undoStack_.empty() ? std::string() : undoStack_.back().name;
}

std::string UndoManager::redoActionName() const {
  return redoStack_.empty() ? std::string() : redoStack_.back().name;
}

void UndoManager::closeOpenGroup() {
  if (!open_) return;
  Group group = std::move(*open_);
  open_.reset();
  if (group.actions.empty()) return;
  (mode_ == Mode::undoing ? redoStack_ : undoStack_).push_back(std::move(group));
}

void UndoManager::undo() {
  if (mode_ != Mode::normal) return;
  explicitDepth_ = 0;
  closeOpenGroup();
  run(undoStack_, redoStack_, Mode::undoing);
}

void UndoManager::redo() {
  if (mode_ != Mode::normal) return;
  explicitDepth_ = 0;
  closeOpenGroup();
  run(redoStack_, undoStack_, Mode::redoing);
}

void UndoManager::run(std::vector<Group>& from, std::vector<Group>& to, Mode mode) {
  if (from.empty()) return;
  Group group = std::move(from.back());
  from.pop_back();
  mode_ = mode;
  open_ = Group{group.name, {}};
  for (auto it = group.actions.rbegin(); it != group.actions.rend(); ++it) {
    try {
      (*it)();
    } catch (const std::exception& error) {
      logger().error(std::string("undo action failed: ") + error.what());
    }
  }
  Group inverse = std::move(*open_);
  open_.reset();
  mode_ = Mode::normal;
  if (!inverse.actions.empty()) to.push_back(std::move(inverse));
}

void UndoManager::removeAllActions() {
  undoStack_.clear();
  redoStack_.clear();
  open_.reset();
  explicitDepth_ = 0;
}

}  // namespace ravo
