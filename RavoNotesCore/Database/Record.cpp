#include "RavoNotesCore/Database/Record.h"

namespace ravo::records::detail {

namespace {
// Identifiers come from the record types themselves, never from input.
std::string quoted(std::string_view identifier) {
  std::string out = "\"";
  for (char c : identifier) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}
}  // namespace

void insert(Database& db, std::string_view table, const RecordColumns& columns) {
  std::string names, marks;
  StatementArguments arguments;
  for (const auto& [name, value] : columns) {
    if (!names.empty()) {
      names += ", ";
      marks += ", ";
    }
    names += quoted(name);
    marks += "?";
    arguments.push_back(value);
  }
  db.execute("INSERT INTO " + quoted(table) + " (" + names + ") VALUES (" + marks + ")", arguments);
}

bool update(Database& db, std::string_view table, std::string_view keyColumn, const RecordColumns& columns) {
  std::string assignments;
  StatementArguments arguments;
  for (const auto& [name, value] : columns) {
    if (name == keyColumn) continue;
    if (!assignments.empty()) assignments += ", ";
    assignments += quoted(name) + " = ?";
    arguments.push_back(value);
  }
  arguments.push_back(keyOf(columns, keyColumn));
  db.execute("UPDATE " + quoted(table) + " SET " + assignments + " WHERE " + quoted(keyColumn) + " = ?", arguments);
  return db.changesCount() > 0;
}

bool deleteOne(Database& db, std::string_view table, std::string_view keyColumn, const DatabaseValue& key) {
  db.execute("DELETE FROM " + quoted(table) + " WHERE " + quoted(keyColumn) + " = ?", {key});
  return db.changesCount() > 0;
}

bool exists(Database& db, std::string_view table, std::string_view keyColumn, const DatabaseValue& key) {
  return db.fetchOne("SELECT 1 FROM " + quoted(table) + " WHERE " + quoted(keyColumn) + " = ?", {key}).has_value();
}

std::optional<Row> fetchRow(Database& db, std::string_view table, std::string_view keyColumn,
                            const DatabaseValue& key) {
  return db.fetchOne("SELECT * FROM " + quoted(table) + " WHERE " + quoted(keyColumn) + " = ?", {key});
}

std::vector<Row> fetchAllRows(Database& db, std::string_view table) {
  return db.fetchAll("SELECT * FROM " + quoted(table));
}

DatabaseValue keyOf(const RecordColumns& columns, std::string_view keyColumn) {
  for (const auto& [name, value] : columns) {
    if (name == keyColumn) return value;
  }
  throw DatabaseError(DatabaseError::Kind::misuse, "record has no column " + std::string(keyColumn));
}

void throwNotFound(std::string_view table, const DatabaseValue& key) {
  throw DatabaseError(DatabaseError::Kind::recordNotFound,
                      "no row of " + std::string(table) + " with key " + key.debugDescription());
}

}  // namespace ravo::records::detail
