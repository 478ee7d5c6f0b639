#pragma once
// The opened library database.
//
// Made in one of three ways:
//  - AppDatabase(path): opens the file (creating it when absent, but not its
//    folder), migrates it to this build's schema, then tidies: repairs the
//    note snapshot history and runs the registered tidying steps. The
//    application opens its library this way.
//  - AppDatabase::openExisting(path): the library must exist with exactly
//    this build's schema; never migrates. The command-line tool and the MCP
//    server open the library this way.
//  - AppDatabase::openExistingReadOnly(path): as openExisting, for a library
//    this process cannot write (read-only storage, another user's folder):
//    reads only, every write fails with DatabaseError::isReadOnly(). Where
//    SQLite cannot read the file in place (its write-ahead-log index cannot
//    be made beside it), a private copy of the file and its log is read.
//  - AppDatabase::inMemory(): a private in-memory database with the schema.
//
// Every connection enforces foreign keys, waits up to 5 seconds for a lock
// and runs "PRAGMA secure_delete = ON"; a file uses write-ahead logging with
// one writer (synchronous FULL) and up to five read-only readers.
//
// An AppDatabase is a cheap handle: copies share one pool, which closes when
// the last copy goes. Thread-safe.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "RavoNotesCore/Database/DatabasePool.h"
#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class LibraryOpenError : public Error {
 public:
  enum class Kind { missing, needsMigration, newerThanThisBuild };

  static LibraryOpenError missing(std::string path) { return LibraryOpenError(Kind::missing, std::move(path)); }
  static LibraryOpenError needsMigration() { return LibraryOpenError(Kind::needsMigration, {}); }
  static LibraryOpenError newerThanThisBuild() { return LibraryOpenError(Kind::newerThanThisBuild, {}); }

  [[nodiscard]] std::string description() const override;
  friend bool operator==(const LibraryOpenError& a, const LibraryOpenError& b) {
    return a.kind == b.kind && a.path == b.path;
  }

  Kind kind;
  std::string path;  // for missing

 private:
  LibraryOpenError(Kind kind, std::string path) : kind(kind), path(std::move(path)) {}
};

class AppDatabase {
 public:
  // Opens and migrates. Throws DatabaseError when the file cannot be opened
  // or read, or a migration fails (migrations committed before it stay).
  explicit AppDatabase(const std::filesystem::path& path);
  // The same with the clock its writes date rows and ids by (it must outlive
  // every copy of the database).
  AppDatabase(const std::filesystem::path& path, const Clock& clock);

  // Throws LibraryOpenError (missing, newerThanThisBuild, needsMigration, in
  // that order of checks) or DatabaseError.
  [[nodiscard]] static AppDatabase openExisting(const std::filesystem::path& path);
  // Throws as openExisting does.
  [[nodiscard]] static AppDatabase openExistingReadOnly(const std::filesystem::path& path);
  [[nodiscard]] static AppDatabase inMemory();

  // Inside an open connection: false when a newer build migrated the
  // database, else true exactly when every migration of this build is recorded.
  [[nodiscard]] static bool schemaMatchesThisBuild(Database& db);

  // The configuration every connection of a library gets.
  [[nodiscard]] static DatabaseConfiguration configuration();

  // Tidying steps run by AppDatabase(path) after the snapshot repair, in
  // registration order (for example the pruning of stored x-callback
  // receipts). A step reports its own failures: an exception it throws is
  // logged and the open goes on. Thread-safe.
  static void registerTidyingStep(std::string name, std::function<void(AppDatabase&)> step);

  [[nodiscard]] const std::shared_ptr<DatabasePool>& pool() const { return pool_; }
  // The clock every connection of the library reads (Database::clock()).
  [[nodiscard]] const Clock& clock() const { return *pool_->configuration().clock; }

 private:
  explicit AppDatabase(std::shared_ptr<DatabasePool> pool) : pool_(std::move(pool)) {}
  std::shared_ptr<DatabasePool> pool_;
};

}  // namespace ravo
