#include "RavoNotes/App/WindowBridge.h"

#include <gtkmm/root.h>

namespace ravo::app {

WindowBridge::~WindowBridge() {
  for (sigc::connection* connection : {&anchorMap_, &anchorUnmap_, &anchorGone_, &editorGone_, &focusWatch_}) {
    connection->disconnect();
  }
}

void WindowBridge::attachAnchor(Gtk::Widget& noteList) {
  for (sigc::connection* connection : {&anchorMap_, &anchorUnmap_, &anchorGone_}) connection->disconnect();
  anchor_ = &noteList;
  // Entering or leaving a window shows as the widget being mapped or unmapped.
  anchorMap_ = noteList.signal_map().connect([this] { watchWindow(); });
  anchorUnmap_ = noteList.signal_unmap().connect([this] { watchWindow(); });
  anchorGone_ = noteList.signal_destroy().connect([this] {
    anchor_ = nullptr;
    watchWindow();
  });
  watchWindow();
}

void WindowBridge::setEditorView(Gtk::Widget* editor) {
  editorGone_.disconnect();
  editor_ = editor;
  if (editor_) {
    editorGone_ = editor_->signal_destroy().connect([this] {
      editor_ = nullptr;
      refreshFocus();
    });
  }
  refreshFocus();
}

Gtk::Window* WindowBridge::window() const {
  if (!anchor_) return nullptr;
  return dynamic_cast<Gtk::Window*>(const_cast<Gtk::Widget*>(anchor_)->get_root());
}

void WindowBridge::watchWindow() {
  Gtk::Window* current = window();
  if (current != watchedWindow_) {
    focusWatch_.disconnect();
    watchedWindow_ = current;
    if (current) focusWatch_ = current->property_focus_widget().signal_changed().connect([this] { refreshFocus(); });
  }
  refreshFocus();
}

bool WindowBridge::isShownWithin(const Gtk::Widget* widget, const Gtk::Widget* focus) {
  if (!widget || !focus || !widget->is_drawable()) return false;
  return focus == widget || focus->is_ancestor(*const_cast<Gtk::Widget*>(widget));
}

bool WindowBridge::noteListIsFocused(Gtk::Window* window) const {
  if (!window || window != this->window()) return false;
  return isShownWithin(anchor_, window->get_focus());
}

bool WindowBridge::editorIsFocused(Gtk::Window* window) const {
  if (!window || !editor_ || dynamic_cast<Gtk::Window*>(editor_->get_root()) != window) return false;
  return isShownWithin(editor_, window->get_focus());
}

void WindowBridge::refreshFocus() {
  Gtk::Window* current = window();
  const bool noteList = noteListIsFocused(current);
  const bool editor = editorIsFocused(current);
  if (noteList == isNoteListFocused_ && editor == isEditorFocused_) return;
  isNoteListFocused_ = noteList;
  isEditorFocused_ = editor;
  if (onFocusChange_) onFocusChange_();
}

bool WindowBridge::isNoteListCollapsed() const {
  return anchor_ && !anchor_->get_visible();
}

bool WindowBridge::setNoteListCollapsed(bool collapsed) {
  if (!anchor_) return !collapsed;
  if (isNoteListCollapsed() == collapsed) return true;
  if (collapsed) {
    Gtk::Window* current = window();
    if (current && isShownWithin(anchor_, current->get_focus())) current->unset_focus();
  }
  anchor_->set_visible(!collapsed);
  refreshFocus();
  if (onCollapsedChange_) onCollapsedChange_();
  return isNoteListCollapsed() == collapsed;
}

}  // namespace ravo::app
