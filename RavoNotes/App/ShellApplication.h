#pragma once
// The running application: one GTK application per user and build on the
// session bus ("com.quartzfieldhen.ravonotes", the dev build ".dev"). A
// second launch hands its URLs and files to the running instance over the
// bus and exits 0.
//
// Start-up, in order: the x-callback inbox and the open-files list exist
// before anything else, so URLs and files that arrive early wait; then the
// library is located and opened (AppEnvironment). A library that cannot be
// located or opened becomes the start-up error that the main window shows;
// an override the location rules refuse is reported in an alert, after
// which the application quits. With the library open, the x-callback
// handler is attached and the URLs that waited are run.
//
// The desktop shell's search finds the library's notes through the
// application's search provider on the bus.
//
// A crash is kept as a report (see RavoNotes/Shell/CrashReports.h), stored
// at the next launch.
//
// When launching has finished, the automation socket that the command-line
// tool reaches is started (a failed start is logged; the application runs
// on without it).
//
// Quitting (the quit action, the last window closed, the session ending,
// SIGTERM, SIGINT or SIGHUP) runs the shutdown steps and never waits for
// anything: every open note's pending edits are written, and the automation
// socket stops and is removed. Pending edits are also written whenever the
// application stops being the active one.
//
// Under the test host (the environment holds "RAVONOTES_TEST_HOST") no
// library is opened, no main window appears, and closing the last window
// does not quit.
//
// Threads: main loop only.
#include <giomm/file.h>
#include <gtkmm/application.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotes/Shell/XCallbackInbox.h"

namespace ravo {
class AppEnvironment;
class AppSocketServer;
class DebounceScheduler;
class Executor;
class InertVaultLifecycleSource;
}  // namespace ravo

namespace ravo::app {

class AppAutomationHandler;
class CommandMenus;
class DesktopSearchService;
class NoteSearchProvider;
class OpenFilesHandler;
class UserDefaults;
class WhatsNew;
class MainWindow;
class SettingsModel;
class XCallbackHandler;
struct CommandContext;

class ShellApplication final : public Gtk::Application {
 public:
  // The environment variable that marks a process hosting tests.
  static constexpr const char* testHostVariable = "RAVONOTES_TEST_HOST";

  // `arguments`: the program's own (the library override is read from
  // them); `environment`: the process environment.
  static Glib::RefPtr<ShellApplication> create(std::vector<std::string> arguments,
                                               std::map<std::string, std::string> environment);
  ~ShellApplication() override;

  // Runs the application with `targets` (URLs and files) to open; returns
  // the exit status. Called once.
  int runWith(const std::vector<std::string>& targets);

 protected:
  void on_startup() override;
  void on_activate() override;
  void on_open(const type_vec_files& files, const Glib::ustring& hint) override;
  void on_shutdown() override;
  bool dbus_register_vfunc(const Glib::RefPtr<Gio::DBus::Connection>& connection,
                           const Glib::ustring& objectPath) override;
  void dbus_unregister_vfunc(const Glib::RefPtr<Gio::DBus::Connection>& connection,
                             const Glib::ustring& objectPath) override;

 private:
  ShellApplication(std::vector<std::string> arguments, std::map<std::string, std::string> environment);

  void buildServices();
  void openLibrary();
  void attachXCallbackHandler();
  void installActions();
  void installSignalHandlers();
  void finishLaunching();
  void startAutomationSocket();
  void showRefusalAlert();
  MainWindow& presentMainWindow();
  MainWindow& openMainWindow();
  [[nodiscard]] CommandContext commandContext(Gtk::Window* window) const;
  void refreshCommands();
  void installViewMenu();
  void refreshViewMenu();
  void runShutdownSteps();
  void showWhatsNew(Gtk::Window& parent, const struct ReleaseNotes& notes);

  // Constant after construction.
  const std::vector<std::string> arguments_;
  const std::map<std::string, std::string> environment_;
  const bool isRunningTests_;

  // Exist from start-up on, in every state.
  XCallbackInbox xCallbackInbox_;
  std::shared_ptr<Executor> mainLoop_;
  std::shared_ptr<DebounceScheduler> scheduler_;
  std::shared_ptr<Executor> importQueue_;
  // Files wait here; it is attached once a file importer is available.
  std::shared_ptr<OpenFilesHandler> openFiles_;
  std::unique_ptr<UserDefaults> defaults_;

  // Present only when the library opened.
  std::unique_ptr<InertVaultLifecycleSource> lockLifecycle_;
  std::shared_ptr<AppEnvironment> environment_open_;
  std::unique_ptr<XCallbackHandler> xCallbackHandler_;
  std::unique_ptr<SettingsModel> settings_;
  std::unique_ptr<WhatsNew> whatsNew_;  // only for libraries that sync
  std::unique_ptr<NoteSearchProvider> searchProvider_;
  std::unique_ptr<DesktopSearchService> searchService_;
  std::shared_ptr<const AppAutomationHandler> automationHandler_;
  std::unique_ptr<AppSocketServer> automationServer_;
  std::int64_t lockObservation_ = 0;

  std::unique_ptr<CommandMenus> commands_;
  Glib::RefPtr<Gio::Menu> sortSection_;
  std::string builtSort_;  // the sort the sort items were made for

  // Why no library is open; `refusedOverride` when the override was refused.
  std::optional<std::string> startupError_;
  std::optional<std::string> refusedOverride_;
  bool libraryVanished_ = false;

  bool launched_ = false;
  bool shutDown_ = false;
  std::vector<unsigned> signalSources_;
};

}  // namespace ravo::app
