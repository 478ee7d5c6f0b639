#include "RavoNotesCore/Database/AppDatabase.h"

#include <stdlib.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <vector>

#include "RavoNotesCore/Database/NoteSnapshots.h"
#include "RavoNotesCore/Database/SchemaMigrations.h"
#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Support/Log.h"

namespace ravo {

namespace {

struct TidyingStep {
  std::string name;
  std::function<void(AppDatabase&)> step;
};

std::mutex& tidyingMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<TidyingStep>& tidyingSteps() {
  static std::vector<TidyingStep> steps;
  return steps;
}

const DatabaseMigrator& migrator() {
  static const DatabaseMigrator instance = registerMigrations();
  return instance;
}

}  // namespace

std::string LibraryOpenError::description() const {
  switch (kind) {
    case Kind::missing:
      return "No Ravo Notes library found at " + path + ".";
    case Kind::needsMigration:
      return "The library needs to be updated. Open Ravo Notes once, then try again.";
    case Kind::newerThanThisBuild:
      return "The library was written by a newer version of Ravo Notes. Update Ravo Notes and try again.";
  }
  return {};
}

DatabaseConfiguration AppDatabase::configuration() {
  DatabaseConfiguration configuration;
  configuration.foreignKeysEnabled = true;
  configuration.busyTimeout = std::chrono::seconds(5);
  // Sorting a large listing or search uses temporary B-trees; keeping them in
  // memory spares a temporary file per statement.
  configuration.setupStatements = {"PRAGMA secure_delete = ON", "PRAGMA temp_store = MEMORY"};
  configuration.writerSynchronous = "FULL";
  // A run of the tool commits once or twice: it leaves the log for a later
  // automatic checkpoint instead of syncing it and the database at exit.
  configuration.checkpointOnClose = false;
  configuration.maximumReaderCount = 5;
  return configuration;
}

namespace {

DatabaseConfiguration configurationWith(const Clock& clock) {
  DatabaseConfiguration configuration = AppDatabase::configuration();
  configuration.clock = &clock;
  return configuration;
}

}  // namespace

AppDatabase::AppDatabase(const std::filesystem::path& path) : AppDatabase(path, systemClock()) {}

AppDatabase::AppDatabase(const std::filesystem::path& path, const Clock& clock)
    : pool_(DatabasePool::openFile(path.string(), configurationWith(clock))) {
  migrator().migrate(*pool_);

  try {
    auto repair = pool_->write([](Database& db) { return NoteSnapshots::repairHistory(db); });
    NoteSnapshots::log(repair);
  } catch (const std::exception& error) {
    log::Logger("store").error("snapshot history repair failed");
  }

  std::vector<TidyingStep> steps;
  {
    std::lock_guard lock(tidyingMutex());
    steps = tidyingSteps();
  }
  for (const auto& step : steps) {
    try {
      step.step(*this);
    } catch (const std::exception& error) {
      log::Logger("store").error(step.name + " failed: " + log::privateValue(error.what()));
    }
  }
}

namespace {

// A read-only open serves one short run: pages are read into its own cache
// instead of a memory map, whose pages would all count as the process's
// memory after a scan of the whole library. A run reads each page about
// once, so the cache is kept small (the system's file cache still holds the
// pages between runs).
DatabaseConfiguration readingConfiguration() {
  DatabaseConfiguration reading = AppDatabase::configuration();
  reading.memoryMapBytes = 0;
  reading.cacheSizeKiB = 2 * 1024;
  return reading;
}

// One read: every open pays it, and a read-only open's first read.
void requireThisBuildsSchema(DatabasePool& pool) {
  enum class Schema { matches, superseded, behind };
  const Schema schema = pool.read([](Database& db) {
    if (migrator().hasBeenSuperseded(db)) return Schema::superseded;
    return migrator().hasCompletedMigrations(db) ? Schema::matches : Schema::behind;
  });
  if (schema == Schema::superseded) throw LibraryOpenError::newerThanThisBuild();
  if (schema == Schema::behind) throw LibraryOpenError::needsMigration();
}

// A copy of a database file and its write-ahead log in a private temporary
// folder, removed with everything in it when the copy goes.
class PrivateCopy {
 public:
  explicit PrivateCopy(const std::filesystem::path& database) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ravonotes-readonly-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    folder_ = pattern;
    try {
      file_ = folder_ / database.filename();
      std::filesystem::copy_file(database, file_);
      std::filesystem::path log = database;
      log += "-wal";
      std::error_code missing;
      if (std::filesystem::exists(log, missing)) {
        std::filesystem::path copiedLog = file_;
        copiedLog += "-wal";
        std::filesystem::copy_file(log, copiedLog);
      }
    } catch (...) {
      remove();
      throw;
    }
  }
  ~PrivateCopy() { remove(); }
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;

  [[nodiscard]] const std::filesystem::path& file() const { return file_; }

 private:
  void remove() noexcept {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::filesystem::path folder_;
  std::filesystem::path file_;
};

}  // namespace

AppDatabase AppDatabase::openExisting(const std::filesystem::path& path) {
  if (!fs::existsNoFollow(path) && !std::filesystem::exists(path)) throw LibraryOpenError::missing(path.string());
  AppDatabase database(DatabasePool::openExistingFile(path.string(), configuration()));
  requireThisBuildsSchema(*database.pool_);
  return database;
}

AppDatabase AppDatabase::openExistingReadOnly(const std::filesystem::path& path) {
  if (!fs::existsNoFollow(path) && !std::filesystem::exists(path)) throw LibraryOpenError::missing(path.string());
  AppDatabase database(DatabasePool::openReadOnlyFile(path.string(), readingConfiguration()));
  try {
    requireThisBuildsSchema(*database.pool_);
  } catch (const DatabaseError& error) {
    // A database in write-ahead-log mode needs its shared-memory index beside
    // it; where that cannot be made, a private copy is read instead.
    log::Logger("database").notice("library read from a private copy: " + log::privateValue(error.description()));
    auto copy = std::make_shared<const PrivateCopy>(path);
    database = AppDatabase(DatabasePool::openReadOnlyFile(copy->file().string(), readingConfiguration(), copy));
    requireThisBuildsSchema(*database.pool_);
  }
  return database;
}

AppDatabase AppDatabase::inMemory() {
  AppDatabase database(DatabasePool::openInMemory(configuration()));
  migrator().migrate(*database.pool_);
  return database;
}

bool AppDatabase::schemaMatchesThisBuild(Database& db) {
  if (migrator().hasBeenSuperseded(db)) return false;
  return migrator().hasCompletedMigrations(db);
}

void AppDatabase::registerTidyingStep(std::string name, std::function<void(AppDatabase&)> step) {
  std::lock_guard lock(tidyingMutex());
  tidyingSteps().push_back({std::move(name), std::move(step)});
}

}  // namespace ravo
