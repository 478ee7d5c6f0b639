#pragma once
// The application's start-up up to an open library: resolve the library folder
// for this launch (moving a legacy folder once), create its folders, and open
// its database. Used by RavoNotes/main.cpp; `RavoNotes --prepare-library-only`
// stops here and reports what it prepared.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Library/LibraryLaunch.h"

namespace ravo::app {

struct PreparedLibrary {
  LibraryLaunch launch;
  AppDatabase database;  // opened and migrated
};

// Resolves the launch and makes the library usable: when the launch may not
// create the library folder it must already exist (else the launch is refused
// as vanished); then the working subfolders are created and the database is
// opened and migrated (a new library gets its database here). Last, the
// attachment files are tidied (see tidyAttachments). Throws
// AppPaths::DataDirectoryError for refusals, the recovery selection's error,
// std::filesystem::filesystem_error when a folder cannot be made, or
// DatabaseError when the database cannot be opened or migrated.
[[nodiscard]] PreparedLibrary prepareLibrary(const AppPaths::LaunchRequest& request);

// Finishes or throws away the attachment batches a killed process left, then
// removes the attachment files no note refers to any more once they are older
// than the store's grace period, logging "launch: <n> unreferenced attachment
// file(s) removed" when it removed any. Returns that number; never throws.
std::int64_t tidyAttachments(const AppPaths& paths, const AppDatabase& database) noexcept;

// A short report of where the library is and what it holds, one "name: value"
// line each.
[[nodiscard]] std::string describeLibrary(const LibraryLaunch& launch);

// The whole start-up for a command line: prints the report to `out`, or a
// refusal's description to `err`. Returns the process exit status (0 or 1).
int runLibraryStartup(const std::vector<std::string>& arguments, const AppPaths::Environment& environment,
                      std::ostream& out, std::ostream& err);

}  // namespace ravo::app
