#include "RavoNotesCore/Database/DatabaseMigrator.h"

#include <algorithm>
#include <set>

#include "RavoNotesCore/Database/DatabasePool.h"

namespace ravo {

namespace {

void createBookkeepingTable(Database& db) {
  db.execute("CREATE TABLE IF NOT EXISTS ravo_migration (identifier TEXT NOT NULL PRIMARY KEY)");
}

bool bookkeepingTableExists(Database& db) {
  return db.fetchValue<bool>("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'ravo_migration'")
      .value_or(false);
}

// Fails with the first violation, named so that a developer can find it.
void checkForeignKeys(Database& db) {
  auto violation = db.fetchOne("PRAGMA foreign_key_check");
  if (!violation) return;
  std::string table = violation->get<std::optional<std::string>>(0).value_or("?");
  std::string parent = violation->get<std::optional<std::string>>(2).value_or("?");
  throw DatabaseError::fromSQLite(
      787 /* SQLITE_CONSTRAINT_FOREIGNKEY */,
      "FOREIGN KEY constraint failed: a row of " + table + " refers to a missing row of " + parent);
}

}  // namespace

void DatabaseMigrator::registerMigration(std::string identifier, Body body, ForeignKeyChecks checks) {
  for (const auto& migration : migrations_) {
    if (migration.identifier == identifier) {
      throw DatabaseError(DatabaseError::Kind::misuse, "migration registered twice: " + identifier);
    }
  }
  migrations_.push_back({std::move(identifier), std::move(body), checks});
}

std::vector<std::string> DatabaseMigrator::identifiers() const {
  std::vector<std::string> result;
  for (const auto& migration : migrations_) result.push_back(migration.identifier);
  return result;
}

std::vector<std::string> DatabaseMigrator::appliedIdentifiers(Database& db) {
  if (!bookkeepingTableExists(db)) return {};
  return db.fetchValues<std::string>("SELECT identifier FROM ravo_migration ORDER BY rowid");
}

void DatabaseMigrator::migrate(DatabasePool& pool, const std::optional<std::string>& upTo) const {
  pool.writeWithoutTransaction([&](Database& db) { migrate(db, upTo); });
}

void DatabaseMigrator::migrate(Database& db, const std::optional<std::string>& upTo) const {
  if (upTo &&
      std::none_of(migrations_.begin(), migrations_.end(), [&](const Migration& m) { return m.identifier == *upTo; })) {
    throw DatabaseError(DatabaseError::Kind::misuse, "no migration named " + *upTo);
  }
  createBookkeepingTable(db);
  auto applied = appliedIdentifiers(db);
  std::set<std::string> done(applied.begin(), applied.end());
  for (const auto& migration : migrations_) {
    if (!done.count(migration.identifier)) apply(db, migration);
    if (upTo && migration.identifier == *upTo) break;
  }
}

void DatabaseMigrator::apply(Database& db, const Migration& migration) const {
  bool deferred = migration.checks == ForeignKeyChecks::deferred;
  bool enforcedBefore = db.foreignKeysEnabled();
  if (deferred) db.setForeignKeysEnabled(false);
  try {
    db.inTransaction(TransactionKind::immediate, [&](Database& tx) {
      migration.body(tx);
      tx.execute("INSERT INTO ravo_migration (identifier) VALUES (?)", {migration.identifier});
      if (deferred) checkForeignKeys(tx);
    });
  } catch (...) {
    if (deferred) {
      try {
        db.setForeignKeysEnabled(enforcedBefore);
      } catch (...) {
      }
    }
    throw;
  }
  if (deferred) db.setForeignKeysEnabled(enforcedBefore);
}

bool DatabaseMigrator::hasCompletedMigrations(Database& db) const {
  auto applied = appliedIdentifiers(db);
  std::set<std::string> done(applied.begin(), applied.end());
  return std::all_of(migrations_.begin(), migrations_.end(),
                     [&](const Migration& m) { return done.count(m.identifier) > 0; });
}

bool DatabaseMigrator::hasBeenSuperseded(Database& db) const {
  std::set<std::string> known;
  for (const auto& migration : migrations_) known.insert(migration.identifier);
  auto applied = appliedIdentifiers(db);
  return std::any_of(applied.begin(), applied.end(), [&](const std::string& id) { return !known.count(id); });
}

}  // namespace ravo
