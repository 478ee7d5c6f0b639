#include "RavoNotesAutomation/CommandLine/LibraryProvider.h"

#include "RavoNotesCore/Library/AppIdentity.h"

namespace ravo {
namespace RavoNotesCLI {
namespace {

AppPaths resolvePaths(const std::optional<std::string>& dataDir, const AutomationContext& context) {
  AppPaths::LaunchRequest request{.arguments = {"ravonotes"},
                                  .environment = context.environment,
                                  .production = context.production,
                                  .identity = AppIdentity::current(),
                                  .realApplicationSupport = AppPaths::userApplicationSupport()};
  if (dataDir) {
    request.arguments.emplace_back(AppPaths::dataDirArgument);
    request.arguments.push_back(*dataDir);
  }
  return AppPaths::resolve(request);
}

}  // namespace

std::optional<std::filesystem::path> libraryRoot(const std::optional<std::string>& dataDir,
                                                 const AutomationContext& context) {
  try {
    return resolvePaths(dataDir, context).root();
  } catch (...) {
    return std::nullopt;
  }
}

std::shared_ptr<OpenedLibrary> openLibrary(const std::optional<std::string>& dataDir,
                                           const AutomationContext& context) {
  try {
    AppPaths paths = resolvePaths(dataDir, context);
    AppDatabase database = AppDatabase::openExisting(paths.database());
    return std::make_shared<OpenedLibrary>(OpenedLibrary{std::move(paths), std::move(database)});
  } catch (const AutomationError&) {
    throw;
  } catch (...) {
    throw fromOpenError(std::current_exception());
  }
}

}  // namespace RavoNotesCLI

namespace {

void checkSchema(const OpenedLibrary& library) {
  bool matches = false;
  try {
    matches = library.database.pool()->read([](Database& db) { return AppDatabase::schemaMatchesThisBuild(db); });
  } catch (...) {
    throw fromOpenError(std::current_exception());
  }
  if (!matches) throw libraryUpgradedError();
}

}  // namespace

LibraryProvider::LibraryProvider(std::optional<std::string> dataDir, AutomationContext context)
    : cache_({.open = [dataDir, context] { return RavoNotesCLI::openLibrary(dataDir, context); },
              .currentRoot = [dataDir, context] { return RavoNotesCLI::libraryRoot(dataDir, context); },
              .rootOf = [](const OpenedLibrary& library) { return library.paths.root(); },
              .databaseOf = [](const OpenedLibrary& library) { return library.paths.database(); },
              .checkSchema = checkSchema}) {}

std::shared_ptr<OpenedLibrary> LibraryProvider::library() { return cache_.library(); }

}  // namespace ravo
