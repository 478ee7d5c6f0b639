#include "RavoNotesAutomation/Service/AutomationLibrary.h"

#include <unistd.h>

#include "RavoNotesAutomation/Service/LibraryErrors.h"
#include "RavoNotesAutomation/Service/StoreNoteWriter.h"
#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Database/ChangeNotifier.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabaseError.h"
#include "RavoNotesCore/Library/AppIdentity.h"
#include "RavoNotesCore/LockedNotes/NotePrivacy.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Support/Log.h"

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

// False when this process cannot change the database file or make the files
// of its write-ahead log beside it.
bool canWrite(const AppPaths& paths) {
  return ::access(paths.database().c_str(), W_OK) == 0 && ::access(paths.database().parent_path().c_str(), W_OK) == 0;
}

// Finishes or throws away what attachment writes of a killed process left
// (a batch whose row committed is placed, one without a row removed). Most
// runs find nothing and pay one folder listing and one query.
void recoverAttachments(const AppPaths& paths, const AppDatabase& database) noexcept {
  try {
    AttachmentFiles files(paths, database);
    bool leftovers = fs::isDirectory(files.staging()) && !std::filesystem::is_empty(files.staging());
    if (!leftovers) {
      leftovers = database.pool()->read([](Database& db) {
        return db.fetchValue<bool>("SELECT EXISTS (SELECT 1 FROM staging_batch)").value_or(false);
      });
    }
    if (!leftovers) return;
    const AttachmentFiles::Recovery done = files.recover();
    if (done.installed + done.discarded > 0) {
      log::Logger("automation")
          .notice("attachment recovery: " + std::to_string(done.installed) + " batch(es) placed, " +
                  std::to_string(done.discarded) + " discarded");
    }
  } catch (const std::exception& error) {
    log::Logger("automation").error(std::string("attachment recovery failed: ") + error.what());
  }
}

// Finishes locks and unlocks whose process died before their cleanup: until
// then a locked note's plain files may still lie in its folder. Needs no key.
// Most runs pay one query.
void finishPrivacyCleanup(const AppPaths& paths, const AppDatabase& database) noexcept {
  try {
    NotePrivacy(NoteStore(database, ChangeNotifier(), paths)).finishPendingCleanup();
  } catch (const std::exception& error) {
    log::Logger("automation").error(std::string("privacy cleanup failed: ") + error.what());
  }
}

// Whether a killed process left attachment batches or lock cleanups to
// finish (one folder look and one query).
bool leftoversPending(const AppPaths& paths, const AppDatabase& database) noexcept {
  try {
    AttachmentFiles files(paths, database);
    if (fs::isDirectory(files.staging()) && !std::filesystem::is_empty(files.staging())) return true;
    return database.pool()->read([](Database& db) {
      return db
          .fetchValue<bool>("SELECT EXISTS (SELECT 1 FROM staging_batch) OR EXISTS (SELECT 1 FROM privacy_transition)")
          .value_or(false);
    });
  } catch (const std::exception&) {
    return true;  // the full open finds and reports what is wrong
  }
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
                                          const AppPaths& production, LibraryAccess access) {
  AppPaths paths = resolvePaths(dataDirectory, environment, production);
  std::optional<AppDatabase> database;
  const bool writable = canWrite(paths);
  bool readOnly = !writable || access == LibraryAccess::readOnly;
  try {
    if (!readOnly) database = AppDatabase::openExisting(paths.database());
  } catch (const DatabaseError& error) {
    if (!error.isReadOnly()) throw fromOpenError(std::current_exception());
    readOnly = true;
  } catch (...) {
    throw fromOpenError(std::current_exception());
  }
  try {
    if (readOnly) database = AppDatabase::openExistingReadOnly(paths.database());
    if (readOnly && writable && leftoversPending(paths, *database)) {
      // What a killed process left is finished now, which needs the writer.
      database = AppDatabase::openExisting(paths.database());
      readOnly = false;
    }
  } catch (...) {
    throw fromOpenError(std::current_exception());
  }
  // Leftovers of killed writers are finished only where this process can write.
  if (!readOnly) {
    recoverAttachments(paths, *database);
    finishPrivacyCleanup(paths, *database);
  }
  auto store = std::make_shared<const NoteStore>(NoteStore(*database, ChangeNotifier(), paths).guarded(schemaGuard()));
  return AutomationLibrary{std::move(paths), std::move(*database), std::make_shared<StoreNoteWriter>(std::move(store)),
                           readOnly};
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
