#pragma once
// The errors of the database toolkit.
//
// Every failing SQLite call becomes a DatabaseError whose description() is
// SQLite's own message (sqlite3_errmsg) so that callers can show or log it.
// Decoding a row into a value or a record, and updating a record whose row is
// missing, fail with the same type under their own kinds.
#include <string>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class DatabaseError : public Error {
 public:
  enum class Kind {
    sqlite,          // an SQLite call failed: resultCode and message from SQLite
    decoding,        // a row value could not become the requested type
    recordNotFound,  // an update or a required fetch found no row
    misuse,          // the toolkit was used against its contract (reentrant write, ...)
  };

  DatabaseError(Kind kind, std::string message, int resultCode = 0, std::string sql = {});

  // The SQLite result code for a failed SQLite call, extended where SQLite gave one.
  static DatabaseError fromSQLite(int extendedResultCode, std::string message, std::string sql = {});

  [[nodiscard]] std::string description() const override;

  // The primary result code (SQLITE_BUSY, SQLITE_CONSTRAINT, ...), 0 unless kind is sqlite.
  [[nodiscard]] int primaryResultCode() const { return resultCode & 0xff; }
  [[nodiscard]] bool isBusy() const;
  [[nodiscard]] bool isConstraintViolation() const;
  // A write refused because the database or its folder cannot be written.
  [[nodiscard]] bool isReadOnly() const;

  Kind kind;
  std::string message;  // SQLite's message, or the toolkit's own
  int resultCode;       // extended result code
  std::string sql;      // the statement text, when known (never shown to users)
};

}  // namespace ravo
