#pragma once
// Rows to and from structs.
//
// A type is a record when it provides:
//
//   static constexpr std::string_view databaseTableName = "note";
//   static constexpr std::string_view primaryKeyColumn = "id";
//   static T fromRow(const Row& row);          // by column name; throws DatabaseError(decoding)
//   RecordColumns encode() const;              // (column, value) in table order, primary key included
//
// The free functions below then insert, update, save, delete, fetch and test
// records with plain statements: a conflict aborts the statement, and no
// hook runs around any of them.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RavoNotesCore/Database/Database.h"

namespace ravo {

using RecordColumns = std::vector<std::pair<std::string, DatabaseValue>>;

template <class T>
concept DatabaseRecord = requires(const T& record, const Row& row) {
  { T::databaseTableName } -> std::convertible_to<std::string_view>;
  { T::primaryKeyColumn } -> std::convertible_to<std::string_view>;
  { T::fromRow(row) } -> std::same_as<T>;
  { record.encode() } -> std::same_as<RecordColumns>;
};

namespace records {

namespace detail {
void insert(Database& db, std::string_view table, const RecordColumns& columns);
// Returns false when no row has the key.
bool update(Database& db, std::string_view table, std::string_view keyColumn, const RecordColumns& columns);
bool deleteOne(Database& db, std::string_view table, std::string_view keyColumn, const DatabaseValue& key);
bool exists(Database& db, std::string_view table, std::string_view keyColumn, const DatabaseValue& key);
std::optional<Row> fetchRow(Database& db, std::string_view table, std::string_view keyColumn, const DatabaseValue& key);
std::vector<Row> fetchAllRows(Database& db, std::string_view table);
DatabaseValue keyOf(const RecordColumns& columns, std::string_view keyColumn);
[[noreturn]] void throwNotFound(std::string_view table, const DatabaseValue& key);
}  // namespace detail

// INSERT of every column. Throws DatabaseError (a constraint error on conflict).
template <DatabaseRecord T>
void insert(Database& db, const T& record) {
  detail::insert(db, T::databaseTableName, record.encode());
}

// UPDATE of every column but the key on the row with the record's key.
// Throws DatabaseError(recordNotFound) when no such row exists.
template <DatabaseRecord T>
void update(Database& db, const T& record) {
  auto columns = record.encode();
  if (!detail::update(db, T::databaseTableName, T::primaryKeyColumn, columns)) {
    detail::throwNotFound(T::databaseTableName, detail::keyOf(columns, T::primaryKeyColumn));
  }
}

// Update when the row exists, insert otherwise.
template <DatabaseRecord T>
void save(Database& db, const T& record) {
  auto columns = record.encode();
  if (!detail::update(db, T::databaseTableName, T::primaryKeyColumn, columns)) {
    detail::insert(db, T::databaseTableName, columns);
  }
}

// Deletes the row with the key; false when there was none.
template <DatabaseRecord T>
bool deleteOne(Database& db, const DatabaseValue& key) {
  return detail::deleteOne(db, T::databaseTableName, T::primaryKeyColumn, key);
}

template <DatabaseRecord T>
bool exists(Database& db, const DatabaseValue& key) {
  return detail::exists(db, T::databaseTableName, T::primaryKeyColumn, key);
}

// The record with the key, or nothing.
template <DatabaseRecord T>
std::optional<T> fetchOne(Database& db, const DatabaseValue& key) {
  auto row = detail::fetchRow(db, T::databaseTableName, T::primaryKeyColumn, key);
  if (!row) return std::nullopt;
  return T::fromRow(*row);
}

// Every record of the table, in rowid order.
template <DatabaseRecord T>
std::vector<T> fetchAll(Database& db) {
  std::vector<T> result;
  for (const auto& row : detail::fetchAllRows(db, T::databaseTableName)) result.push_back(T::fromRow(row));
  return result;
}

// Records decoded from the rows of any query that yields their columns.
template <DatabaseRecord T>
std::vector<T> fetchAll(Database& db, std::string_view sql, const StatementArguments& arguments = {}) {
  std::vector<T> result;
  db.forEach(sql, arguments, [&](const Row& row) { result.push_back(T::fromRow(row)); });
  return result;
}

template <DatabaseRecord T>
std::optional<T> fetchOne(Database& db, std::string_view sql, const StatementArguments& arguments) {
  auto row = db.fetchOne(sql, arguments);
  if (!row) return std::nullopt;
  return T::fromRow(*row);
}

}  // namespace records
}  // namespace ravo
