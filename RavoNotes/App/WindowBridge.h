#pragma once
// Links one main window's panes to what the menus need to know about them:
// whether the keyboard focus is in the note list or in the editor, and the
// collapsing and expanding of the note-list column.
//
// The note-list column is the `anchor`; the editor's view is set by the
// owner (and again whenever the editor replaces its view). Both flags are
// recomputed whenever the window's focus widget changes, the anchor moves
// to or from a window, or the column collapses or expands; a listener hears
// only real changes. A hidden widget never counts as focused.
//
// Threads: main loop only. The widgets may go away first: the bridge holds
// them weakly (it forgets them when they are destroyed).
#include <gtkmm/widget.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <functional>

namespace ravo::app {

class WindowBridge {
 public:
  WindowBridge() = default;
  ~WindowBridge();
  WindowBridge(const WindowBridge&) = delete;
  WindowBridge& operator=(const WindowBridge&) = delete;

  [[nodiscard]] bool isNoteListFocused() const { return isNoteListFocused_; }
  [[nodiscard]] bool isEditorFocused() const { return isEditorFocused_; }
  // Called after either flag changed.
  void onFocusChange(std::function<void()> handler) { onFocusChange_ = std::move(handler); }
  // Called once after every collapse or expansion, after the flags.
  void onNoteListCollapsedChange(std::function<void()> handler) { onCollapsedChange_ = std::move(handler); }

  // The note-list column; its window is this main window.
  void attachAnchor(Gtk::Widget& noteList);
  void setEditorView(Gtk::Widget* editor);
  [[nodiscard]] Gtk::Window* window() const;

  // The focus tests for `window`.
  [[nodiscard]] bool noteListIsFocused(Gtk::Window* window) const;
  [[nodiscard]] bool editorIsFocused(Gtk::Window* window) const;
  void refreshFocus();

  // Collapses (true) or expands (false) the note-list column; a focus
  // inside it is cleared first. Returns whether the column is now as asked;
  // without an anchor an expand counts as done and a collapse fails.
  bool setNoteListCollapsed(bool collapsed);
  [[nodiscard]] bool isNoteListCollapsed() const;

 private:
  void watchWindow();
  static bool isShownWithin(const Gtk::Widget* widget, const Gtk::Widget* focus);

  Gtk::Widget* anchor_ = nullptr;
  Gtk::Widget* editor_ = nullptr;
  Gtk::Window* watchedWindow_ = nullptr;
  sigc::connection anchorMap_, anchorUnmap_, anchorGone_, editorGone_, focusWatch_;
  bool isNoteListFocused_ = false;
  bool isEditorFocused_ = false;
  std::function<void()> onFocusChange_;
  std::function<void()> onCollapsedChange_;
};

}  // namespace ravo::app
