#pragma once
// A window's undo stack, in the shape the commands expect of it:
//
//  - Actions registered during one event of the main loop form one group:
//    the first registration opens the group, endEventGroup() (called by the
//    main loop after each event, and by undo() and redo() themselves) closes
//    it. beginGroup()/endGroup() make a group explicitly; they nest, and only
//    the outermost pair counts.
//  - A group carries an action name ("Move to Trash"); setActionName() names
//    the group being built, or the newest closed one when none is open.
//  - Undoing runs a group's actions newest first. What they register while
//    undoing becomes the redo group (under the same name unless they rename
//    it); what they register while redoing becomes an undo group again
//    without clearing the redo stack. Any other registration clears it.
//
// Actions hold their targets weakly; an action that finds its target gone
// does nothing. An action that throws is logged (category "app") and the
// rest of its group still runs. Main thread only; not thread-safe.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ravo {

class UndoManager {
 public:
  using Action = std::function<void()>;

  // Adds an action to the group being built (see above).
  void registerUndo(Action action);
  void setActionName(std::string name);

  void beginGroup();
  void endGroup();
  // Closes the group of the current event, if one is open and not explicit.
  void endEventGroup();

  [[nodiscard]] bool canUndo() const;
  [[nodiscard]] bool canRedo() const { return !redoStack_.empty(); }
  // The name of the group undo() or redo() would run; empty when none.
  [[nodiscard]] std::string undoActionName() const;
  [[nodiscard]] std::string redoActionName() const;
  [[nodiscard]] bool isUndoing() const { return mode_ == Mode::undoing; }
  [[nodiscard]] bool isRedoing() const { return mode_ == Mode::redoing; }

  // Runs the newest undo (redo) group; does nothing when there is none or an
  // undo or redo is already running.
  void undo();
  void redo();
  void removeAllActions();

 private:
  enum class Mode { normal, undoing, redoing };
  struct Group {
    std::string name;
    std::vector<Action> actions;
  };
  void closeOpenGroup();
  void run(std::vector<Group>& from, std::vector<Group>& to, Mode mode);

  std::vector<Group> undoStack_;
  std::vector<Group> redoStack_;
  std::optional<Group> open_;  // the group being built
  int explicitDepth_ = 0;
  Mode mode_ = Mode::normal;
};

}  // namespace ravo
