#include "RavoNotesAutomation/Service/AutomationLibrary.h"

#include <mutex>

#include "RavoNotesAutomation/Service/LibraryErrors.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Library/AppIdentity.h"

namespace ravo {
namespace {

std::mutex& factoryLock() {
  static std::mutex lock;
  return lock;
}

AutomationLibrary::StoreFactory& installedFactory() {
  static AutomationLibrary::StoreFactory factory;
  return factory;
}

AppPaths resolveUnmapped(const std::optional<std::string>& dataDirectory,
                         const std::map<std::string, std::string>& environment, const AppPaths& production) {
  AppPaths::LaunchRequest request{
      .arguments = {"ravonotes"},
      .environment = environment,
      .production = production,
      .identity = AppIdentity::current(),
      .realApplicationSupport = AppPaths::userApplicationSupport(),
  };
  if (dataDirectory) {
    request.arguments.push_back(std::string(AppPaths::dataDirArgument));
    request.arguments.push_back(*dataDirectory);
  }
  return AppPaths::resolve(request);
}

}  // namespace

void AutomationLibrary::installStoreFactory(StoreFactory factory) {
  std::lock_guard<std::mutex> hold(factoryLock());
  installedFactory() = std::move(factory);
}

AppPaths AutomationLibrary::resolvePaths(const std::optional<std::string>& dataDirectory,
                                         const std::map<std::string, std::string>& environment,
                                         const AppPaths& production) {
  try {
    return resolveUnmapped(dataDirectory, environment, production);
  } catch (...) {
    throw fromOpenError(std::current_exception());
  }
}

AutomationLibrary AutomationLibrary::open(const std::optional<std::string>& dataDirectory,
                                          const std::map<std::string, std::string>& environment,
                                          const AppPaths& production) {
  AppPaths paths = resolvePaths(dataDirectory, environment, production);
  std::optional<AppDatabase> database;
  try {
    database = AppDatabase::openExisting(paths.database());
  } catch (...) {
    throw fromOpenError(std::current_exception());
  }
  StoreFactory factory;
  {
    std::lock_guard<std::mutex> hold(factoryLock());
    factory = installedFactory();
  }
  std::shared_ptr<NoteWriter> store;
  if (factory) store = factory(paths, *database, ChangeNotifier(), schemaGuard());
  return AutomationLibrary{std::move(paths), std::move(*database), std::move(store)};
}

void AutomationLibrary::checkSchema() const {
  bool matches = false;
  try {
    matches = database.pool()->read([](Database& db) { return AppDatabase::schemaMatchesThisBuild(db); });
  } catch (...) {
    throw fromOpenError(std::current_exception());
  }
  if (!matches) throw libraryUpgradedError();
}

WriteGuard AutomationLibrary::schemaGuard() {
  return [](Database& db, WriteStage stage) {
    if (stage == WriteStage::begin && !AppDatabase::schemaMatchesThisBuild(db)) throw libraryUpgradedError();
  };
}

}  // namespace ravo
