#pragma once
// How a command gets the note library: lazily, through the provider of its
// CommandEnvironment. Nothing is opened before a command asks, so a command
// that fails its own checks first never touches the library. The provider
// keeps what it opened for the rest of the run (the MCP server's whole
// session) and checks before each reuse that the chosen folder is unchanged,
// its database file still exists and its schema is still this build's.
//
// The tool never creates, moves or migrates a library. Thread-safe.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Service/AutomationContext.h"
#include "RavoNotesAutomation/Service/AutomationLibrary.h"
#include "RavoNotesAutomation/Service/LibraryCache.h"
#include "RavoNotesAutomation/Service/LibraryErrors.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Library/AppPaths.h"

namespace ravo {

// Runs body in one read transaction of the library; errors mapped as read errors.
template <class Body>
auto readLibrary(const AutomationLibrary& library, Body&& body) {
  try {
    return library.database.pool()->read(std::forward<Body>(body));
  } catch (...) {
    throw fromReadError(std::current_exception());
  }
}

class LibraryProvider {
 public:
  // A provider for the data directory of a command line (none: the
  // environment's or the production library) in the given context; `access`
  // says whether the command may write.
  LibraryProvider(std::optional<std::string> dataDir, AutomationContext context,
                  LibraryAccess access = LibraryAccess::readWrite);

  // The library to use; throws AutomationError (library_unavailable, busy).
  [[nodiscard]] std::shared_ptr<AutomationLibrary> library();

 private:
  LibraryCache<AutomationLibrary> cache_;
};

namespace RavoNotesCLI {

// The library folder the data directory and the context choose, or none when
// the choice is refused.
[[nodiscard]] std::optional<std::filesystem::path> libraryRoot(const std::optional<std::string>& dataDir,
                                                               const AutomationContext& context);
// Opens the existing library of that folder; throws AutomationError.
[[nodiscard]] std::shared_ptr<AutomationLibrary> openLibrary(const std::optional<std::string>& dataDir,
                                                             const AutomationContext& context,
                                                             LibraryAccess access = LibraryAccess::readWrite);

}  // namespace RavoNotesCLI
}  // namespace ravo
