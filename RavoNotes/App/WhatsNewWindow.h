#pragma once
// The release notes of the running version in a small modal window over the
// main window: "What’s New in <version>", each section's heading and its
// bullets as plain text, and "Continue" (Return; Escape closes too).
//
// Threads: main loop only.
#include <gtkmm/window.h>

#include "RavoNotes/Shell/WhatsNew.h"

namespace ravo::app {

class WhatsNewWindow final : public Gtk::Window {
 public:
  WhatsNewWindow(Gtk::Window& parent, const ReleaseNotes& notes);
};

}  // namespace ravo::app
