#pragma once
// An ordered list of named schema migrations.
//
// Each migration runs once per database, in registration order, in its own
// IMMEDIATE transaction, and its identifier is recorded in the table
// "ravo_migration" (identifier TEXT PRIMARY KEY) in that same transaction. A
// migration registered with deferred foreign-key checks runs with foreign-key
// enforcement off; before its commit the whole database is checked
// (PRAGMA foreign_key_check) and any violation fails it. A failed migration
// is rolled back completely; those before it stay, and the next migrate()
// resumes at the failed one.
//
// Identifiers recorded in a database that this list lacks (a newer build
// migrated it) are ignored by migrate() and reported by hasBeenSuperseded().
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesCore/Database/Database.h"

namespace ravo {

class DatabasePool;

class DatabaseMigrator {
 public:
  enum class ForeignKeyChecks { deferred, immediate };
  using Body = std::function<void(Database&)>;

  // Appends a migration. Throws DatabaseError(misuse) for a repeated identifier.
  void registerMigration(std::string identifier, Body body, ForeignKeyChecks checks = ForeignKeyChecks::deferred);

  // Applies, in order, every registered migration not yet recorded. With
  // `upTo`, stops after that identifier (for building older databases).
  // Runs on the pool's writer with exclusive use of it; throws the failing
  // migration's error.
  void migrate(DatabasePool& pool, const std::optional<std::string>& upTo = std::nullopt) const;
  // The same on one connection outside any transaction.
  void migrate(Database& db, const std::optional<std::string>& upTo = std::nullopt) const;

  // True when every registered identifier is recorded.
  [[nodiscard]] bool hasCompletedMigrations(Database& db) const;
  // True when the database records an identifier this list lacks.
  [[nodiscard]] bool hasBeenSuperseded(Database& db) const;
  // The identifiers recorded in the database, in the order they were applied.
  [[nodiscard]] static std::vector<std::string> appliedIdentifiers(Database& db);

  [[nodiscard]] std::vector<std::string> identifiers() const;

  static constexpr const char* bookkeepingTable = "ravo_migration";

 private:
  struct Migration {
    std::string identifier;
    Body body;
    ForeignKeyChecks checks;
  };
  void apply(Database& db, const Migration& migration) const;

  std::vector<Migration> migrations_;
};

}  // namespace ravo
