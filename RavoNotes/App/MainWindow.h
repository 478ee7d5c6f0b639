#pragma once
// The main window: titled "Ravo Notes", 1100 × 700 by default. With an open
// library it holds the sidebar, the note list and the editor side by side
// in two split panes (their contents come with the library window); without
// one it shows why the library could not be opened. Its window bridge
// follows the keyboard focus among the panes.
//
// Threads: main loop only.
#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/paned.h>

#include <optional>
#include <string>

#include "RavoNotes/App/WindowBridge.h"

namespace ravo::app {

class MainWindow final : public Gtk::ApplicationWindow {
 public:
  static constexpr const char* title = "Ravo Notes";
  static constexpr int defaultWidth = 1100;
  static constexpr int defaultHeight = 700;

  // `startupError`: the description of why no library is open; none when
  // the library opened.
  explicit MainWindow(const std::optional<std::string>& startupError);

  // Where the keyboard focus is among the panes; the note-list column.
  [[nodiscard]] WindowBridge& bridge() { return bridge_; }

 private:
  void buildPanes();
  void buildStartupError(const std::string& description);

  Gtk::Paned outer_{Gtk::Orientation::HORIZONTAL};
  Gtk::Paned inner_{Gtk::Orientation::HORIZONTAL};
  Gtk::Box errorPage_{Gtk::Orientation::VERTICAL};
  WindowBridge bridge_;
};

}  // namespace ravo::app
