#include "RavoNotesAutomation/Service/LibraryProvider.h"

namespace ravo {
namespace RavoNotesCLI {

std::optional<std::filesystem::path> libraryRoot(const std::optional<std::string>& dataDir,
                                                 const AutomationContext& context) {
  try {
    return AutomationLibrary::resolvePaths(dataDir, context.environment, context.production).root();
  } catch (...) {
    return std::nullopt;
  }
}

std::shared_ptr<AutomationLibrary> openLibrary(const std::optional<std::string>& dataDir,
                                               const AutomationContext& context, LibraryAccess access) {
  return std::make_shared<AutomationLibrary>(
      AutomationLibrary::open(dataDir, context.environment, context.production, access));
}

}  // namespace RavoNotesCLI

LibraryProvider::LibraryProvider(std::optional<std::string> dataDir, AutomationContext context, LibraryAccess access)
    : cache_({.open = [dataDir, context, access] { return RavoNotesCLI::openLibrary(dataDir, context, access); },
              .currentRoot = [dataDir, context] { return RavoNotesCLI::libraryRoot(dataDir, context); },
              .rootOf = [](const AutomationLibrary& library) { return library.paths.root(); },
              .databaseOf = [](const AutomationLibrary& library) { return library.paths.database(); },
              .checkSchema = [](const AutomationLibrary& library) { library.checkSchema(); }}) {}

std::shared_ptr<AutomationLibrary> LibraryProvider::library() {
  return cache_.library();
}

}  // namespace ravo
