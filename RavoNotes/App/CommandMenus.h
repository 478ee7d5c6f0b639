#pragma once
// The menu bar as Gio actions and one menu model, made from the command
// table (RavoNotes/Commands/MenuCommands.h): application commands are
// "app." actions, window commands "win." actions of each main window; the
// toggles are stateful actions, the lock item appears only while its
// action exists, the remove-tag item only while its action is enabled, and
// every shortcut comes from the table.
//
// refresh() evaluates every command against what the application and the
// windows publish and updates the actions' enabled states, check marks,
// shortcuts and the titles that change with the selection.
//
// Threads: main loop only. The application must outlive this object.
#include <giomm/menu.h>
#include <giomm/simpleaction.h>
#include <gtkmm/application.h>
#include <gtkmm/applicationwindow.h>

#include <functional>
#include <map>
#include <string>

#include "RavoNotes/Commands/MenuCommands.h"

namespace ravo::app {

class CommandMenus {
 public:
  // What a chosen command does; a command without one does nothing (its
  // target does not exist in this build).
  using Handler = std::function<void()>;
  using ParameterHandler = std::function<void(const std::string&)>;

  explicit CommandMenus(Gtk::Application& application);

  void setHandler(MenuCommand command, Handler handler) { handlers_[command] = std::move(handler); }
  void setParameterHandler(MenuCommand command, ParameterHandler handler) {
    parameterHandlers_[command] = std::move(handler);
  }

  // Adds the application's actions and the menu bar; call once.
  void install();
  // Adds the window commands' actions to a new main window.
  void installWindowActions(Gtk::ApplicationWindow& window);

  // `contextFor(window)` gives the command context while `window` is the
  // key window (none: no window is key).
  void refresh(const std::function<CommandContext(Gtk::Window* window)>& contextFor);

  [[nodiscard]] const Glib::RefPtr<Gio::Menu>& menuBar() const { return menuBar_; }

 private:
  Glib::RefPtr<Gio::SimpleAction> makeAction(const MenuCommandSpec& spec);
  void buildMenus();
  void fillNoteMenu();
  void apply(Gio::ActionMap& map, const MenuCommandSpec& spec, const CommandItemState& state);
  void activate(MenuCommand command);

  Gtk::Application& application_;
  std::map<MenuCommand, Handler> handlers_;
  std::map<MenuCommand, ParameterHandler> parameterHandlers_;
  Glib::RefPtr<Gio::Menu> menuBar_;
  Glib::RefPtr<Gio::Menu> noteMenu_;
  // The titles the Note menu shows now; it is rebuilt when one changes.
  std::map<MenuCommand, std::string> noteTitles_;
  std::map<MenuCommand, std::string> accelerators_;
  Glib::RefPtr<Gio::SimpleAction> lockAction_;
};

}  // namespace ravo::app
