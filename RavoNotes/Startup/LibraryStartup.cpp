#include "RavoNotes/Startup/LibraryStartup.h"

#include <ostream>
#include <sstream>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Library/DataDirectoryError.h"
#include "RavoNotesCore/Settings/XCallbackReceipts.h"
#include "RavoNotesCore/Store/NoteFileCleanup.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Support/Error.h"
#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/TemporaryFiles/TemporaryRoot.h"

namespace ravo::app {
namespace {

std::string moveText(const LegacyLibraryMove& move) {
  switch (move.kind) {
    case LegacyLibraryMove::Kind::notNeeded:
      return "not needed";
    case LegacyLibraryMove::Kind::moved:
      return "moved from the old folder";
    case LegacyLibraryMove::Kind::newFolderExists:
      return "skipped, both folders exist";
    case LegacyLibraryMove::Kind::keptBecauseAnotherInstanceRuns:
      return "postponed, another instance is running";
    case LegacyLibraryMove::Kind::keptBecauseOfRecoverySelection:
      return "skipped, a recovery selection is present";
    case LegacyLibraryMove::Kind::failed:
      return "failed (" + move.message + ")";
  }
  return "";
}

std::string presence(const std::filesystem::path& path, bool folder) {
  if (folder ? fs::isDirectory(path) : fs::existsNoFollow(path)) return "present";
  return "missing";
}

}  // namespace

PreparedLibrary prepareLibrary(const AppPaths::LaunchRequest& request) {
  LibraryLaunch launch = AppPaths::resolveLaunch(request);
  const std::filesystem::path& root = launch.paths.root();
  if (!launch.createsLibraryFolder && !fs::isDirectory(root)) {
    throw AppPaths::DataDirectoryError(AppPaths::DataDirectoryError::Kind::libraryVanished, root.native());
  }
  launch.paths.createDirectories();
  XCallbackReceipts::registerPruningOnOpen();
  AppDatabase database(launch.paths.database());
  (void)tidyAttachments(launch.paths, database);
  return PreparedLibrary{std::move(launch), std::move(database)};
}

std::int64_t tidyAttachments(const AppPaths& paths, const AppDatabase& database) noexcept {
  try {
    (void)AttachmentFiles(paths, database).recover();
    const std::int64_t removed =
        NoteFileCleanup(NoteStore(database, std::nullopt, paths)).removeUnreferencedAttachments();
    if (removed > 0) {
      log::Logger("launch").notice("launch: " + std::to_string(removed) + " unreferenced attachment file(s) removed");
    }
    return removed;
  } catch (const std::exception& error) {
    log::Logger("launch").error(std::string("attachment tidying failed: ") + error.what());
    return 0;
  }
}

std::string describeLibrary(const LibraryLaunch& launch) {
  const AppPaths& paths = launch.paths;
  std::ostringstream text;
  text << "library: " << paths.root().native() << "\n";
  text << "new library: " << (launch.createsLibraryFolder ? "yes" : "no") << "\n";
  text << "sync: " << (launch.syncPolicy == SyncLaunchPolicy::enabled ? "enabled" : "local only") << "\n";
  text << "legacy folder move: " << moveText(launch.legacyMove) << "\n";
  text << "database " << paths.database().filename().native() << ": " << presence(paths.database(), false) << "\n";
  const std::pair<const char*, std::filesystem::path> folders[] = {
      {"Attachments", paths.attachments()}, {"Journal", paths.journal()},
      {"Backups", paths.backups()},         {"Logs", paths.logs()},
      {"Recordings", paths.recordings()},   {"Thumbnails", paths.thumbnails()},
  };
  for (const auto& [name, path] : folders) text << "folder " << name << ": " << presence(path, true) << "\n";
  return text.str();
}

int runLibraryStartup(const std::vector<std::string>& arguments, const AppPaths::Environment& environment,
                      std::ostream& out, std::ostream& err) {
  try {
    AppPaths::LaunchRequest request =
        AppPaths::LaunchRequest::forProcess(arguments, environment, /*movesLegacyLibrary=*/true);
    PreparedLibrary library = prepareLibrary(request);
    TemporaryRoot::sweepAtLaunch(TemporaryRoot::defaultPath(environment));
    out << describeLibrary(library.launch);
    return 0;
  } catch (const Error& error) {
    err << error.description() << "\n";
  } catch (const std::exception& error) {
    err << "The library could not be prepared: " << error.what() << "\n";
  }
  return 1;
}

}  // namespace ravo::app
