#include "RavoNotes/App/ShellApplication.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <gtkmm/messagedialog.h>

#include <csignal>

#include "RavoNotes/App/CommandMenus.h"
#include "RavoNotes/App/DesktopSearchService.h"
#include "RavoNotes/App/MainWindow.h"
#include "RavoNotes/App/WhatsNewWindow.h"
#include "RavoNotes/AppEnvironment/AppEnvironment.h"
#include "RavoNotes/AppLock/AppAuthenticator.h"
#include "RavoNotes/Commands/NoteSortMenu.h"
#include "RavoNotes/Lifecycle/VaultLifecycle.h"
#include "RavoNotes/MainLoop/MainLoopExecutor.h"
#include "RavoNotes/Shell/AppAutomationHandler.h"
#include "RavoNotes/Shell/CrashReports.h"
#include "RavoNotes/Shell/NoteSearchProvider.h"
#include "RavoNotes/Shell/OpenFilesHandler.h"
#include "RavoNotes/Shell/SettingsModel.h"
#include "RavoNotes/Shell/UserDefaults.h"
#include "RavoNotes/Shell/WhatsNew.h"
#include "RavoNotes/Shell/XCallbackHandler.h"
#include "RavoNotesAutomation/AppSocket/AppSocket.h"
#include "RavoNotesAutomation/AppSocket/AppSocketServer.h"
#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesCore/Database/Executor.h"
#include "RavoNotesCore/Library/AppBundle.h"
#include "RavoNotesCore/Library/AppIdentity.h"
#include "RavoNotesCore/Library/DataDirectoryError.h"
#include "RavoNotesCore/Library/LibraryLaunch.h"
#include "RavoNotesCore/Session/DebounceScheduler.h"
#include "RavoNotesCore/Settings/XCallbackReceipts.h"
#include "RavoNotesCore/Support/Error.h"
#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/TemporaryFiles/TemporaryRoot.h"

namespace ravo::app {
namespace {

const log::Logger& appLog() {
  static const log::Logger logger("app");
  return logger;
}

// Hands callback URLs to the desktop's default handler for their scheme
// without waiting for it; a failure is only logged.
class DesktopURLOpener final : public CallbackOpener {
 public:
  void open(const std::string& url) override {
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, &DesktopURLOpener::finished, nullptr);
  }

 private:
  static void finished(GObject*, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
      appLog().error(std::string("x-callback: the callback URL could not be opened: ") +
                     (error ? error->message : "unknown error"));
      g_clear_error(&error);
    }
  }
};

std::string refusalText(const AppPaths::DataDirectoryError& error) {
  if (error.kind == AppPaths::DataDirectoryError::Kind::libraryVanished) {
    return error.description() + " Nothing was created and nothing was changed.";
  }
  return error.description() + " Nothing was opened, not even your real library. Fix the path given with " +
         std::string(AppPaths::dataDirArgument) + " or " + std::string(AppPaths::dataDirEnvironmentKey) +
         ", or launch Ravo Notes without it.";
}

}  // namespace

Glib::RefPtr<ShellApplication> ShellApplication::create(std::vector<std::string> arguments,
                                                        std::map<std::string, std::string> environment) {
  return Glib::make_refptr_for_instance(new ShellApplication(std::move(arguments), std::move(environment)));
}

ShellApplication::ShellApplication(std::vector<std::string> arguments, std::map<std::string, std::string> environment)
    : Gtk::Application(AppIdentity::current().bundleIdentifier(), Gio::Application::Flags::HANDLES_OPEN),
      arguments_(std::move(arguments)),
      environment_(std::move(environment)),
      isRunningTests_(environment_.count(testHostVariable) > 0) {}

ShellApplication::~ShellApplication() {
  for (unsigned source : signalSources_) g_source_remove(source);
}

int ShellApplication::runWith(const std::vector<std::string>& targets) {
  // GApplication sees only the program name and the items to open; our own
  // options were read before it.
  std::vector<std::string> words{arguments_.empty() ? std::string("RavoNotes") : arguments_.front()};
  if (!targets.empty()) {
    words.emplace_back("--");
    words.insert(words.end(), targets.begin(), targets.end());
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return run(static_cast<int>(words.size()), argv.data());
}

void ShellApplication::on_startup() {
  Gtk::Application::on_startup();
  mainLoop_ = std::make_shared<MainLoopExecutor>();
  scheduler_ = std::make_shared<TaskDebounceScheduler>(mainLoop_);
  importQueue_ = std::make_shared<SerialExecutor>("app");
  openFiles_ = OpenFilesHandler::make(scheduler_, mainLoop_, importQueue_);
  if (isRunningTests_) {
    defaults_ = std::make_unique<MemoryUserDefaults>();
  } else {
    defaults_ = std::make_unique<KeyFileUserDefaults>(
        KeyFileUserDefaults::defaultPath(environment_, AppIdentity::current().bundleIdentifier()));
  }
  installActions();
  installSignalHandlers();
  buildServices();
  refreshCommands();
  if (isRunningTests_) hold();  // no window will keep the application alive
}

void ShellApplication::buildServices() {
  if (isRunningTests_) return;
  // Crashes of this run are kept; one of the last run is stored now.
  const std::filesystem::path diagnostics =
      CrashReports::defaultFolder(environment_, AppIdentity::current().bundleIdentifier());
  (void)CrashReports::collectPending(diagnostics, std::string(AutomationVersion::marketing),
                                     std::string(AutomationVersion::build));
  CrashReports::installHandler(diagnostics);
  try {
    openLibrary();
  } catch (const AppPaths::DataDirectoryError& error) {
    refusedOverride_ = refusalText(error);
    libraryVanished_ = error.kind == AppPaths::DataDirectoryError::Kind::libraryVanished;
    startupError_ = error.description();
    appLog().fault("refusing to launch: unusable data directory override");
    return;
  } catch (const Error& error) {
    startupError_ = error.description();
  } catch (const std::exception& error) {
    startupError_ = error.what();
  }
  if (startupError_) {
    appLog().fault("could not open the library: " + *startupError_);
    return;
  }
  settings_ = std::make_unique<SettingsModel>(Settings(environment_open_->database()));
  settings_->onChange([this](const Settings::Snapshot&) { refreshCommands(); });
  lockObservation_ = environment_open_->appLock().observe([this](AppLock::Property property) {
    if (property == AppLock::Property::isEnabled || property == AppLock::Property::isLocked) refreshCommands();
  });
  searchProvider_ = std::make_unique<NoteSearchProvider>(environment_open_);
  attachXCallbackHandler();
  refreshCommands();
}

void ShellApplication::openLibrary() {
  AppPaths::LaunchRequest request =
      AppPaths::LaunchRequest::forProcess(arguments_, environment_, /*movesLegacyLibrary=*/true);
  LibraryLaunch launch = AppPaths::resolveLaunch(request);
  XCallbackReceipts::registerPruningOnOpen();

  lockLifecycle_ = std::make_unique<InertVaultLifecycleSource>();
  AppEnvironment::Inputs inputs{launch.paths};
  inputs.createsLibraryFolder = launch.createsLibraryFolder;
  inputs.mainLoop = mainLoop_;
  inputs.scheduler = scheduler_;
  inputs.authenticator = std::make_unique<UnavailableAuthenticator>();
  inputs.lockLifecycle = lockLifecycle_.get();
  inputs.idleSeconds = [] { return 0.0; };
  inputs.isAppActive = [this] { return get_active_window() != nullptr; };
  environment_open_ = AppEnvironment::create(std::move(inputs));
  environment_open_->setNewLibrary(launch.createsLibraryFolder);
  if (launch.syncPolicy == SyncLaunchPolicy::enabled) {
    const std::string version(AutomationVersion::marketing);
    whatsNew_ =
        std::make_unique<WhatsNew>(version, ReleaseNotes::load(version, AppBundle::mainResourcePath().parent_path()),
                                   launch.createsLibraryFolder, *defaults_);
  }
  // Work folders a crashed run left behind (exports handed to other
  // programs, copies of opened files) go now; live ones are locked.
  TemporaryRoot::sweepAtLaunch(TemporaryRoot::defaultPath(environment_));
}

void ShellApplication::attachXCallbackHandler() {
  XCallbackHandler::Inputs inputs{
      .environment = environment_open_,
      .context = AutomationContext::live(),
      .opener = std::make_shared<DesktopURLOpener>(),
      .route =
          [this](const XCallbackUIIntent&) {
            // The library window shows notes and lists; until it exists the
            // main window is brought forward.
            if (launched_) presentMainWindow();
          },
      .selectedNoteId = {},
      .clipboard = {},
  };
  xCallbackHandler_ = std::make_unique<XCallbackHandler>(std::move(inputs));
  xCallbackInbox_.attach([this](const std::string& url) { (void)xCallbackHandler_->handle(url); });
  xCallbackInbox_.deliverPending();
}

void ShellApplication::installActions() {
  commands_ = std::make_unique<CommandMenus>(*this);
  commands_->setHandler(MenuCommand::quit, [this] { quit(); });
  commands_->setHandler(MenuCommand::newWindow, [this] { (void)openMainWindow(); });
  commands_->setHandler(MenuCommand::mainWindow, [this] { (void)presentMainWindow(); });
  // The library window makes the note; until it exists the command brings
  // the main window forward.
  commands_->setHandler(MenuCommand::newNote, [this] { (void)presentMainWindow(); });
  commands_->setHandler(MenuCommand::typewriterMode, [this] {
    if (settings_) settings_->setBool(SettingKeys::typewriterMode(), !settings_->snapshot().typewriterMode);
  });
  commands_->setHandler(MenuCommand::whatsNew, [this] {
    if (!whatsNew_ || !whatsNew_->notes() || (environment_open_ && environment_open_->appLock().isLocked())) return;
    showWhatsNew(presentMainWindow(), *whatsNew_->notes());
  });
  commands_->setHandler(MenuCommand::lockApp, [this] {
    if (environment_open_) environment_open_->appLock().lockNow();
  });
  commands_->install();
  installViewMenu();
  property_active_window().signal_changed().connect([this] {
    // Leaving the application: what editors hold is written now.
    if (!get_active_window() && environment_open_) environment_open_->flushAllSessions();
    refreshCommands();
  });
}

CommandContext ShellApplication::commandContext(Gtk::Window* window) const {
  CommandContext context;
  context.hasApp = environment_open_ != nullptr;
  if (environment_open_) {
    context.appLockEnabled = environment_open_->appLock().isEnabled();
    context.appLocked = environment_open_->appLock().isLocked();
  }
  if (auto* main = dynamic_cast<MainWindow*>(window)) {
    context.mainWindowFocused = true;
    context.noteListFocused = main->bridge().isNoteListFocused();
  }
  for (Gtk::Window* open : const_cast<ShellApplication*>(this)->get_windows()) {
    if (dynamic_cast<MainWindow*>(open)) context.frontmostMainWindowExists = true;
  }
  context.typewriterMode = settings_ && settings_->snapshot().typewriterMode;
  context.hasReleaseNotes = whatsNew_ && whatsNew_->notes().has_value();
  return context;
}

void ShellApplication::refreshCommands() {
  if (commands_) commands_->refresh([this](Gtk::Window* window) { return commandContext(window); });
  refreshViewMenu();
}

void ShellApplication::installViewMenu() {
  // The sort: one action whose state is the current sort; each item names
  // the sort it writes, so the items that are on are those naming the
  // current one.
  auto sort = Gio::SimpleAction::create(
      "note-sort", Glib::VARIANT_TYPE_STRING,
      Glib::Variant<Glib::ustring>::create(std::string(rawValue(NoteSort::modifiedDescending))));
  sort->signal_activate().connect([this](const Glib::VariantBase& parameter) {
    if (!settings_ || !parameter) return;
    const auto chosen =
        noteSortFromRawValue(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get().raw());
    // Choosing a toggle that is on would turn it off: nothing is written.
    if (!chosen || *chosen == settings_->snapshot().noteSort) return;
    settings_->setNoteSort(SettingKeys::noteSort(), *chosen);
  });
  add_action(sort);
  for (const auto& [name, key] : {std::pair("hide-subtag-notes", SettingKeys::hideSubtagNotes()),
                                  std::pair("hide-attachment-previews", SettingKeys::hideAttachmentPreviews())}) {
    auto toggle = Gio::SimpleAction::create_bool(name, false);
    toggle->signal_activate().connect([this, key = key, toggle = toggle.get()](const Glib::VariantBase&) {
      bool current = false;
      toggle->get_state(current);
      if (settings_) settings_->setBool(key, !current);
    });
    add_action(toggle);
  }
  auto view = Gio::Menu::create();
  auto options = Gio::Menu::create();
  options->append("Hide Notes of Subtags", "app.hide-subtag-notes");
  options->append("Hide Attachment Previews", "app.hide-attachment-previews");
  view->append_section(options);
  sortSection_ = Gio::Menu::create();
  view->append_submenu("Sort By", sortSection_);
  commands_->menuBar()->insert_submenu(3, "View", view);
  refreshViewMenu();
}

void ShellApplication::refreshViewMenu() {
  if (!sortSection_) return;
  const NoteSort current = settings_ ? settings_->snapshot().noteSort : NoteSort::modifiedDescending;
  // The items name the sorts they write, which change with the sort.
  if (builtSort_ != rawValue(current)) {
    builtSort_ = std::string(rawValue(current));
    const std::vector<SortMenuItem> items = sortMenuItems(current);
    sortSection_->remove_all();
    auto fields = Gio::Menu::create();
    auto directions = Gio::Menu::create();
    for (std::size_t i = 0; i < items.size(); ++i) {
      (i < 3 ? fields : directions)
          ->append(items[i].title, "app.note-sort::" + std::string(rawValue(items[i].choosing)));
    }
    sortSection_->append_section(fields);
    sortSection_->append_section(directions);
  }
  auto state = [this](const char* name) { return std::dynamic_pointer_cast<Gio::SimpleAction>(lookup_action(name)); };
  if (auto sort = state("note-sort")) {
    sort->set_enabled(settings_ != nullptr);
    sort->set_state(Glib::Variant<Glib::ustring>::create(std::string(rawValue(current))));
  }
  if (auto subtags = state("hide-subtag-notes")) {
    subtags->set_enabled(settings_ != nullptr);
    subtags->set_state(Glib::Variant<bool>::create(settings_ && settings_->snapshot().hideSubtagNotes));
  }
  if (auto previews = state("hide-attachment-previews")) {
    previews->set_enabled(settings_ != nullptr);
    previews->set_state(Glib::Variant<bool>::create(settings_ && settings_->snapshot().hideAttachmentPreviews));
  }
}

void ShellApplication::installSignalHandlers() {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    signalSources_.push_back(g_unix_signal_add(
        signal,
        [](gpointer data) -> gboolean {
          static_cast<ShellApplication*>(data)->quit();
          return G_SOURCE_CONTINUE;
        },
        this));
  }
  // The session is ending: do now what quitting would, while there is time.
  signal_query_end().connect([this] {
    appLog().notice("the session is ending");
    runShutdownSteps();
  });
}

void ShellApplication::on_activate() {
  if (!isRunningTests_) presentMainWindow();
  finishLaunching();
}

void ShellApplication::on_open(const type_vec_files& files, const Glib::ustring&) {
  const std::vector<std::string> ourSchemes = AppIdentity::current().urlSchemes();
  std::vector<std::string> fileURIs;
  for (const Glib::RefPtr<Gio::File>& file : files) {
    switch (routeOpenedItem(file->get_uri_scheme(), ourSchemes)) {
      case OpenedItemRoute::xCallback:
        xCallbackInbox_.receive(file->get_uri());
        break;
      case OpenedItemRoute::file:
        fileURIs.push_back(file->get_uri());
        break;
      case OpenedItemRoute::dropped:
        break;
    }
  }
  if (!fileURIs.empty()) openFiles_->open(fileURIs);
  // The first launch of the application opens its main window, whatever it
  // was started with; a running one only takes the items.
  if (!launched_) on_activate();
}

void ShellApplication::finishLaunching() {
  if (launched_) return;
  launched_ = true;
  if (refusedOverride_) {
    showRefusalAlert();
    return;
  }
  startAutomationSocket();
}

void ShellApplication::startAutomationSocket() {
  if (!environment_open_ || isRunningTests_ || automationServer_) return;
  automationHandler_ = std::make_shared<const AppAutomationHandler>(AppAutomationHandler::Inputs{
      .environment = environment_open_,
      // The library window shows the note itself; until then the main
      // window comes forward.
      .openNote =
          [this](const OpenNoteRequest& request) {
            if (request.showWindow) presentMainWindow();
            return true;
          },
      .selection = {},
  });
  const std::filesystem::path home = AppPaths::userHome();
  const std::filesystem::path socketsFolder = AppSocket::socketsFolder(environment_, home);
  AppSocketServer::Options options = AppSocketServer::defaults(
      AppSocket::socketPath(environment_open_->paths(), socketsFolder), socketsFolder,
      std::make_shared<MainLoopRequestHandler>(mainLoop_, automationHandler_, std::chrono::seconds(20)));
  auto server = std::make_unique<AppSocketServer>(std::move(options));
  try {
    server->start();
    automationServer_ = std::move(server);
  } catch (const AppSocketStartError& error) {
    appLog().notice("automation socket not started: " + error.description());
  } catch (const std::exception& error) {
    appLog().error(std::string("automation socket not started: ") + error.what());
  }
}

MainWindow& ShellApplication::presentMainWindow() {
  for (Gtk::Window* window : get_windows()) {
    if (auto* main = dynamic_cast<MainWindow*>(window)) {
      main->present();
      return *main;
    }
  }
  return openMainWindow();
}

MainWindow& ShellApplication::openMainWindow() {
  auto* window = new MainWindow(startupError_);
  commands_->installWindowActions(*window);
  window->bridge().onFocusChange([this] { refreshCommands(); });
  add_window(*window);
  window->signal_hide().connect([this, window] {
    delete window;
    refreshCommands();
  });
  window->present();
  refreshCommands();
  // The first main window shows release notes that are due.
  if (whatsNew_ && !(environment_open_ && environment_open_->appLock().isLocked())) {
    if (std::optional<ReleaseNotes> notes = whatsNew_->consumeDue()) showWhatsNew(*window, *notes);
  }
  return *window;
}

void ShellApplication::showWhatsNew(Gtk::Window& parent, const ReleaseNotes& notes) {
  auto* sheet = new WhatsNewWindow(parent, notes);
  add_window(*sheet);
  sheet->signal_hide().connect([sheet] { delete sheet; });
  sheet->present();
}

void ShellApplication::showRefusalAlert() {
  auto* dialog = new Gtk::MessageDialog("Ravo Notes did not open a library", false, Gtk::MessageType::WARNING,
                                        Gtk::ButtonsType::NONE, true);
  dialog->set_secondary_text(*refusedOverride_);
  dialog->add_button("Quit", Gtk::ResponseType::CLOSE);
  dialog->set_title("Ravo Notes");
  for (Gtk::Window* window : get_windows()) {
    if (dynamic_cast<MainWindow*>(window)) dialog->set_transient_for(*window);
  }
  add_window(*dialog);
  dialog->signal_response().connect([this, dialog](int) {
    dialog->hide();
    delete dialog;
    quit();
  });
  dialog->present();
}

void ShellApplication::runShutdownSteps() {
  // Nothing here may wait: each step returns at once.
  if (environment_open_) environment_open_->flushAllSessions();
  if (automationServer_) automationServer_->stop();
}

bool ShellApplication::dbus_register_vfunc(const Glib::RefPtr<Gio::DBus::Connection>& connection,
                                           const Glib::ustring& objectPath) {
  if (!Gtk::Application::dbus_register_vfunc(connection, objectPath)) return false;
  // Registered before the library opens: the provider is looked up per call.
  searchService_ = std::make_unique<DesktopSearchService>([this] { return searchProvider_.get(); },
                                                          // The library window shows the note itself; until then the
                                                          // main window comes forward.
                                                          [this](const std::string&) { (void)presentMainWindow(); },
                                                          [this] { (void)presentMainWindow(); });
  (void)searchService_->exportOn(connection->gobj());
  return true;
}

void ShellApplication::dbus_unregister_vfunc(const Glib::RefPtr<Gio::DBus::Connection>& connection,
                                             const Glib::ustring& objectPath) {
  searchService_.reset();
  Gtk::Application::dbus_unregister_vfunc(connection, objectPath);
}

void ShellApplication::on_shutdown() {
  if (!shutDown_) {
    shutDown_ = true;
    runShutdownSteps();
    xCallbackHandler_.reset();
    automationHandler_.reset();
    if (environment_open_ && lockObservation_ != 0) environment_open_->appLock().removeObserver(lockObservation_);
    settings_.reset();
    whatsNew_.reset();
    searchProvider_.reset();
    environment_open_.reset();
    openFiles_.reset();
    importQueue_.reset();
    scheduler_.reset();
  }
  Gtk::Application::on_shutdown();
}

}  // namespace ravo::app
