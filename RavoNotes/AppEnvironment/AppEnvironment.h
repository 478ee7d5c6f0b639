#pragma once
// The application's one service container: it opens the library once and
// owns everything that lives as long as the library is open (paths,
// database, change notifier, note store, application lock), and every
// window and service of the application is handed this same instance.
//
// Construction is all-or-nothing: the library folder must exist (unless this
// launch creates it), its folders are created and its database is opened and
// migrated; a failure there throws and leaves no environment, no observer and
// nothing subscribed. After the database is open nothing can fail.
//
// Threads: main loop only. Handlers the environment installs on other
// objects hold it weakly; the change notifier's deliveries, which arrive on
// its own thread, are handed to the main loop first.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotes/AppLock/AppLock.h"
#include "RavoNotes/Lifecycle/VaultLifecycle.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/ChangeNotifier.h"
#include "RavoNotesCore/Database/ObservationToken.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Store/NoteStore.h"

namespace ravo {

class Clipboard;
class DebounceScheduler;
class Executor;

class AppEnvironment : public std::enable_shared_from_this<AppEnvironment> {
 public:
  struct Inputs {
    AppPaths paths;
    // This launch creates the library folder: it need not exist yet.
    bool createsLibraryFolder = false;
    // The main loop (change deliveries are handed to it) and its boot clock
    // (the application lock's timers). Both required.
    std::shared_ptr<Executor> mainLoop;
    std::shared_ptr<DebounceScheduler> scheduler;
    // For the application lock; see AppLock::Dependencies. The authenticator,
    // idle time and activity are required; the lifecycle source need not
    // outlive construction.
    std::unique_ptr<AppAuthenticator> authenticator;
    VaultLifecycleSource* lockLifecycle = nullptr;
    std::function<double()> idleSeconds;
    std::function<bool()> isAppActive;
    // The clipboard whose change count ends the hold on cut attachments;
    // none: cut attachments are held for their whole time.
    std::shared_ptr<const Clipboard> clipboard;
    // The change notification's channel; tests use a channel of their own.
    std::string notifierChannel = std::string(ChangeNotifier::name);
  };

  // Opens the library and builds the environment. Throws
  // AppPaths::DataDirectoryError libraryVanished when the folder is missing
  // or not a folder, std::filesystem::filesystem_error when its folders
  // cannot be created, DatabaseError or LibraryOpenError when the database
  // cannot be opened or migrated, std::invalid_argument for missing inputs.
  [[nodiscard]] static std::shared_ptr<AppEnvironment> create(Inputs inputs);
  AppEnvironment(const AppEnvironment&) = delete;
  AppEnvironment& operator=(const AppEnvironment&) = delete;

  // "library-" and the first 12 bytes of the SHA-256 of the folder's
  // normalised path in lower-case hexadecimal: the same for every launch on
  // one path, another for a library elsewhere.
  [[nodiscard]] static std::string libraryID(const std::filesystem::path& root);

  [[nodiscard]] const AppPaths& paths() const { return paths_; }
  [[nodiscard]] const AppDatabase& database() const { return database_; }
  [[nodiscard]] const ChangeNotifier& notifier() const { return notifier_; }
  [[nodiscard]] const NoteStore& store() const { return store_; }
  [[nodiscard]] AppLock& appLock() const { return *appLock_; }
  [[nodiscard]] const std::shared_ptr<AppLock>& sharedAppLock() const { return appLock_; }

  // Whether this launch created the library folder; set by the launcher
  // right after construction.
  [[nodiscard]] bool isNewLibrary() const { return isNewLibrary_; }
  void setNewLibrary(bool value) { isNewLibrary_ = value; }

  // Handlers run (in registration order) whenever notes may have been
  // locked, unlocked or changed by another writer: after every change
  // notification, on the main loop.
  void onNoteLockStateChange(std::function<void()> handler);
  void noteLockStateDidChange();

 private:
  AppEnvironment(AppPaths paths, AppDatabase database, std::string notifierChannel);

  // Constant after construction.
  AppPaths paths_;
  AppDatabase database_;
  ChangeNotifier notifier_;
  NoteStore store_;
  std::shared_ptr<AppLock> appLock_;
  std::shared_ptr<Executor> mainLoop_;
  std::optional<ObservationToken> observation_;

  bool isNewLibrary_ = false;
  std::vector<std::function<void()>> noteLockStateHandlers_;
};

}  // namespace ravo
