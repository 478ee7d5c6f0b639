#include "RavoNotesCore/Database/AppDatabase.h"

#include <mutex>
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
  configuration.maximumReaderCount = 5;
  return configuration;
}

AppDatabase::AppDatabase(const std::filesystem::path& path)
    : pool_(DatabasePool::openFile(path.string(), configuration())) {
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

AppDatabase AppDatabase::openExisting(const std::filesystem::path& path) {
  if (!fs::existsNoFollow(path) && !std::filesystem::exists(path)) throw LibraryOpenError::missing(path.string());
  AppDatabase database(DatabasePool::openExistingFile(path.string(), configuration()));
  if (database.pool_->read([](Database& db) { return migrator().hasBeenSuperseded(db); })) {
    throw LibraryOpenError::newerThanThisBuild();
  }
  if (!database.pool_->read([](Database& db) { return migrator().hasCompletedMigrations(db); })) {
    throw LibraryOpenError::needsMigration();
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
