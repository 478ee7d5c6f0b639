#include "RavoNotesAutomation/Service/AutomationLibrary.h"

#include "RavoNotesAutomation/Service/LibraryErrors.h"
#include "RavoNotesAutomation/Service/StoreNoteWriter.h"
#include "RavoNotesCore/Database/ChangeNotifier.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Library/AppIdentity.h"
#include "RavoNotesCore/Store/NoteStore.h"

namespace ravo {
namespace {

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
  const WriteGuard guard = schemaGuard();
  auto store = std::make_shared<const NoteStore>(
      NoteStore(*database, ChangeNotifier(), paths).guarded([guard](Database& db, WriteStage stage) {
        guard(db, stage == WriteStage::begin ? GuardStage::begin : GuardStage::beforeCommit);
      }));
  return AutomationLibrary{std::move(paths), std::move(*database), std::make_shared<StoreNoteWriter>(std::move(store))};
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
  return [](Database& db, GuardStage stage) {
    if (stage == GuardStage::begin && !AppDatabase::schemaMatchesThisBuild(db)) throw libraryUpgradedError();
  };
}

}  // namespace ravo
