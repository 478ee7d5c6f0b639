#include "RavoNotesCore/Database/DatabaseError.h"

#include <sqlite3.h>

#include <utility>

namespace ravo {

DatabaseError::DatabaseError(Kind kind, std::string message, int resultCode, std::string sql)
    : kind(kind), message(std::move(message)), resultCode(resultCode), sql(std::move(sql)) {}

DatabaseError DatabaseError::fromSQLite(int extendedResultCode, std::string message, std::string sql) {
  if (message.empty()) message = sqlite3_errstr(extendedResultCode);
  return DatabaseError(Kind::sqlite, std::move(message), extendedResultCode, std::move(sql));
}

std::string DatabaseError::description() const {
  return message;
}

bool DatabaseError::isBusy() const {
  return kind == Kind::sqlite && (primaryResultCode() == SQLITE_BUSY || primaryResultCode() == SQLITE_LOCKED);
}

bool DatabaseError::isConstraintViolation() const {
  return kind == Kind::sqlite && primaryResultCode() == SQLITE_CONSTRAINT;
}

bool DatabaseError::isReadOnly() const {
  return kind == Kind::sqlite && primaryResultCode() == SQLITE_READONLY;
}

}  // namespace ravo
