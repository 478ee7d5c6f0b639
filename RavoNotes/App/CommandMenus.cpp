#include "RavoNotes/App/CommandMenus.h"

#include <giomm/menuitem.h>

namespace ravo::app {
namespace {

using C = MenuCommand;

std::string detailedName(const MenuCommandSpec& spec) {
  return std::string(spec.windowAction ? "win." : "app.") + std::string(spec.action);
}

bool takesFormat(MenuCommand command) {
  return command == C::exportNote || command == C::shareNote;
}

Glib::RefPtr<Gio::MenuItem> item(MenuCommand command, const std::string& title) {
  const MenuCommandSpec& spec = menuCommandSpec(command);
  auto entry = Gio::MenuItem::create(title, detailedName(spec));
  if (command == C::lockApp)
    entry->set_attribute_value("hidden-when", Glib::Variant<Glib::ustring>::create("action-missing"));
  if (command == C::removeTag) {
    entry->set_attribute_value("hidden-when", Glib::Variant<Glib::ustring>::create("action-disabled"));
  }
  return entry;
}

Glib::RefPtr<Gio::Menu> section(std::initializer_list<MenuCommand> commands) {
  auto menu = Gio::Menu::create();
  for (MenuCommand command : commands) menu->append_item(item(command, std::string(menuCommandSpec(command).title)));
  return menu;
}

Glib::RefPtr<Gio::Menu> formatSubmenu(MenuCommand command) {
  auto menu = Gio::Menu::create();
  for (const ExportFormatEntry& entry : exportFormatEntries) {
    menu->append(std::string(entry.title), detailedName(menuCommandSpec(command)) + "::" + std::string(entry.format));
  }
  return menu;
}

}  // namespace

CommandMenus::CommandMenus(Gtk::Application& application) : application_(application) {}

Glib::RefPtr<Gio::SimpleAction> CommandMenus::makeAction(const MenuCommandSpec& spec) {
  Glib::RefPtr<Gio::SimpleAction> action;
  const std::string name(spec.action);
  const MenuCommand command = spec.command;
  if (spec.toggle) {
    action = Gio::SimpleAction::create_bool(name, false);
  } else if (takesFormat(command)) {
    action = Gio::SimpleAction::create(name, Glib::VARIANT_TYPE_STRING);
  } else {
    action = Gio::SimpleAction::create(name);
  }
  action->signal_activate().connect([this, command](const Glib::VariantBase& parameter) {
    if (takesFormat(command)) {
      auto handler = parameterHandlers_.find(command);
      if (handler != parameterHandlers_.end() && parameter) {
        handler->second(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get());
      }
      return;
    }
    activate(command);
  });
  action->set_enabled(false);
  return action;
}

void CommandMenus::activate(MenuCommand command) {
  auto handler = handlers_.find(command);
  if (handler != handlers_.end()) handler->second();
}

void CommandMenus::install() {
  for (const MenuCommandSpec& spec : menuCommandTable()) {
    if (!spec.accelerator.empty()) {
      application_.set_accels_for_action(detailedName(spec), {std::string(spec.accelerator)});
      accelerators_[spec.command] = std::string(spec.accelerator);
    }
    if (spec.windowAction) continue;
    auto action = makeAction(spec);
    // The lock item exists only while the application lock is on.
    if (spec.command == C::lockApp) {
      lockAction_ = action;
      continue;
    }
    application_.add_action(action);
  }
  buildMenus();
  application_.set_menubar(menuBar_);
}

void CommandMenus::installWindowActions(Gtk::ApplicationWindow& window) {
  for (const MenuCommandSpec& spec : menuCommandTable()) {
    if (spec.windowAction) window.add_action(makeAction(spec));
  }
  window.set_show_menubar(true);
}

void CommandMenus::buildMenus() {
  menuBar_ = Gio::Menu::create();

  auto application = Gio::Menu::create();
  application->append_section(section({C::lockApp}));
  application->append_section(section({C::quit}));
  menuBar_->append_submenu("Ravo Notes", application);

  auto file = Gio::Menu::create();
  file->append_section(section({C::newNote, C::newNoteInNewWindow, C::newNoteFromTemplate, C::newWindow}));
  file->append_section(section({C::emptyTrash}));
  menuBar_->append_submenu("File", file);

  auto edit = Gio::Menu::create();
  auto find = Gio::Menu::create();
  find->append_section(section({C::searchNotes}));
  edit->append_submenu("Find", find);
  edit->append_section(section({C::typewriterMode}));
  menuBar_->append_submenu("Edit", edit);

  noteMenu_ = Gio::Menu::create();
  for (const MenuCommandSpec& spec : menuCommandTable()) {
    if (spec.menu == MenuName::note) noteTitles_[spec.command] = std::string(spec.title);
  }
  fillNoteMenu();
  menuBar_->append_submenu("Note", noteMenu_);

  auto window = Gio::Menu::create();
  window->append_section(section({C::floatOnTop, C::mainWindow}));
  menuBar_->append_submenu("Window", window);

  menuBar_->append_submenu("Help", section({C::whatsNew}));
}

void CommandMenus::fillNoteMenu() {
  auto titled = [this](MenuCommand command) {
    auto found = noteTitles_.find(command);
    return item(command, found != noteTitles_.end() ? found->second : std::string(menuCommandSpec(command).title));
  };
  auto group = [&](std::initializer_list<MenuCommand> commands) {
    auto menu = Gio::Menu::create();
    for (MenuCommand command : commands) menu->append_item(titled(command));
    return menu;
  };
  noteMenu_->remove_all();
  noteMenu_->append_section(group({C::openInNewWindow}));
  noteMenu_->append_section(group({C::togglePin, C::archive, C::moveToTrash, C::restore, C::deletePermanently}));
  noteMenu_->append_section(group({C::duplicate, C::mergeNotes, C::newNoteFromSelection, C::toggleReadOnly, C::copyLink,
                                   C::copyIdentifier, C::remindMe, C::noteHistory, C::nextUp}));
  auto sharing = Gio::Menu::create();
  sharing->append_submenu("Export Note", formatSubmenu(C::exportNote));
  sharing->append_submenu("Share", formatSubmenu(C::shareNote));
  noteMenu_->append_section(sharing);
  auto privacy = Gio::Menu::create();
  privacy->append_section(group({C::lockNote, C::removeLock}));
  privacy->append_section(group({C::changePassword, C::lockNotesNow}));
  auto last = Gio::Menu::create();
  last->append_submenu("Privacy", privacy);
  last->append_item(titled(C::removeTag));
  noteMenu_->append_section(last);
}

void CommandMenus::apply(Gio::ActionMap& map, const MenuCommandSpec& spec, const CommandItemState& state) {
  auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(map.lookup_action(std::string(spec.action)));
  if (!action) return;
  action->set_enabled(state.present && state.enabled);
  if (state.checked && spec.toggle) action->set_state(Glib::Variant<bool>::create(*state.checked));
}

void CommandMenus::refresh(const std::function<CommandContext(Gtk::Window* window)>& contextFor) {
  Gtk::Window* active = application_.get_active_window();
  const CommandContext focused = contextFor(active);
  bool titlesChanged = false;
  for (const MenuCommandSpec& spec : menuCommandTable()) {
    const CommandItemState state = evaluateCommand(spec.command, focused);
    if (spec.command == C::lockApp) {
      const bool shown = application_.has_action(std::string(spec.action));
      if (state.present && !shown) application_.add_action(lockAction_);
      if (!state.present && shown) application_.remove_action(std::string(spec.action));
    }
    if (!spec.windowAction) apply(application_, spec, state);
    if (spec.menu == MenuName::note && noteTitles_[spec.command] != state.title) {
      noteTitles_[spec.command] = state.title;
      titlesChanged = true;
    }
    if (accelerators_.count(spec.command) > 0 && accelerators_[spec.command] != state.accelerator) {
      accelerators_[spec.command] = state.accelerator;
      std::vector<Glib::ustring> accels;
      if (!state.accelerator.empty()) accels.emplace_back(state.accelerator);
      application_.set_accels_for_action(detailedName(spec), accels);
    }
  }
  // Each main window's own actions follow its own published values.
  for (Gtk::Window* window : application_.get_windows()) {
    auto* main = dynamic_cast<Gtk::ApplicationWindow*>(window);
    if (!main) continue;
    const CommandContext context = window == active ? focused : contextFor(window);
    for (const MenuCommandSpec& spec : menuCommandTable()) {
      if (spec.windowAction) apply(*main, spec, evaluateCommand(spec.command, context));
    }
  }
  if (titlesChanged) fillNoteMenu();
}

}  // namespace ravo::app
