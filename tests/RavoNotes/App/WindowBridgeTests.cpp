#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "RavoNotes/App/WindowBridge.h"

namespace ravo::app {
namespace {

void settle() {
  for (int i = 0; i < 50 && g_main_context_iteration(nullptr, false); ++i) {
  }
}

// A main window's three columns: sidebar, note list (the anchor), editor.
class WindowBridgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }
  WindowBridgeTest() {
    noteList_.append(row_);
    inner_.set_start_child(noteList_);
    inner_.set_end_child(editor_);
    outer_.set_start_child(sidebar_);
    outer_.set_end_child(inner_);
    window_.set_child(outer_);
    window_.set_default_size(900, 600);
    outer_.set_position(200);
    inner_.set_position(300);
    bridge_.onFocusChange([this] { ++focusChanges_; });
    bridge_.onNoteListCollapsedChange([this] {
      ++collapseChanges_;
      flagsSeenByCollapse_ = {bridge_.isNoteListFocused(), bridge_.isEditorFocused()};
    });
  }
  ~WindowBridgeTest() override {
    window_.unset_child();
    window_.destroy();
    settle();
  }
  void focus(Gtk::Widget& widget) {
    widget.grab_focus();
    settle();
  }

  Gtk::Window window_;
  Gtk::Paned outer_{Gtk::Orientation::HORIZONTAL}, inner_{Gtk::Orientation::HORIZONTAL};
  Gtk::Button sidebar_{"Tags"};
  Gtk::Box noteList_{Gtk::Orientation::VERTICAL};
  Gtk::Button row_{"A note"};
  Gtk::TextView editor_;
  WindowBridge bridge_;
  int focusChanges_ = 0;
  int collapseChanges_ = 0;
  std::pair<bool, bool> flagsSeenByCollapse_;
};

TEST_F(WindowBridgeTest, TracksWhereTheKeyboardFocusIs) {
  bridge_.attachAnchor(noteList_);
  bridge_.setEditorView(&editor_);
  focus(row_);
  EXPECT_FALSE(bridge_.isNoteListFocused()) << "an anchor in no shown window counts as no focus";

  window_.present();
  settle();
  focus(row_);
  EXPECT_TRUE(bridge_.isNoteListFocused());
  EXPECT_FALSE(bridge_.isEditorFocused());
  focus(sidebar_);
  EXPECT_FALSE(bridge_.isNoteListFocused()) << "the sidebar is not the note list";
  focus(editor_);
  EXPECT_TRUE(bridge_.isEditorFocused());
  const int changes = focusChanges_;
  focus(editor_);
  EXPECT_EQ(focusChanges_, changes) << "listeners hear only real changes";
  editor_.set_visible(false);
  bridge_.refreshFocus();
  EXPECT_FALSE(bridge_.isEditorFocused()) << "a hidden editor is never focused";
}

TEST_F(WindowBridgeTest, CollapsesTheNoteListClearingItsFocusFirst) {
  EXPECT_FALSE(bridge_.setNoteListCollapsed(true)) << "no anchor: a collapse fails";
  EXPECT_TRUE(bridge_.setNoteListCollapsed(false)) << "no anchor: an expand counts as done";
  bridge_.attachAnchor(noteList_);
  window_.present();
  settle();
  focus(row_);
  ASSERT_TRUE(bridge_.isNoteListFocused());

  EXPECT_TRUE(bridge_.setNoteListCollapsed(true));
  EXPECT_TRUE(bridge_.isNoteListCollapsed());
  EXPECT_EQ(window_.get_focus(), nullptr);
  EXPECT_EQ(collapseChanges_, 1);
  EXPECT_EQ(flagsSeenByCollapse_, std::make_pair(false, false)) << "flags are refreshed before the callback";
  EXPECT_TRUE(bridge_.setNoteListCollapsed(true));
  EXPECT_EQ(collapseChanges_, 1) << "collapsing a collapsed list changes nothing";
  EXPECT_TRUE(bridge_.setNoteListCollapsed(false));
  EXPECT_TRUE(noteList_.get_visible());
  EXPECT_EQ(collapseChanges_, 2);
}

}  // namespace
}  // namespace ravo::app
