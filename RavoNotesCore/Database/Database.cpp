#include "RavoNotesCore/Database/Database.h"

#include <sqlite3.h>

#include <cctype>
#include <cstring>

namespace ravo {

namespace {

std::string lowercasedASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

// A write to a full-text index lands in its shadow tables; an observer that
// read the virtual table must hear of it under the virtual table's name.
void insertChangedTable(std::set<std::string>& tables, const char* name) {
  std::string table = lowercasedASCII(name);
  static const char* suffixes[] = {"_data", "_idx", "_content", "_docsize", "_config"};
  for (const char* suffix : suffixes) {
    std::size_t length = std::strlen(suffix);
    if (table.size() > length && table.compare(table.size() - length, length, suffix) == 0) {
      tables.insert(table.substr(0, table.size() - length));
    }
  }
  tables.insert(std::move(table));
}

}  // namespace

// C callbacks: never let an exception out.
struct DatabaseHooks {
  static void update(void* context, int, const char*, const char* table, sqlite3_int64) {
    auto* db = static_cast<Database*>(context);
    try {
      if (table) insertChangedTable(db->pendingChanges_, table);
    } catch (...) {
    }
  }
  static int commit(void* context) {
    auto* db = static_cast<Database*>(context);
    try {
      db->committedChanges_.merge(db->pendingChanges_);
    } catch (...) {
    }
    db->pendingChanges_.clear();
    return 0;
  }
  static void rollback(void* context) { static_cast<Database*>(context)->pendingChanges_.clear(); }
  static int authorize(void* context, int action, const char* first, const char*, const char*, const char*) {
    auto* db = static_cast<Database*>(context);
    if (action == SQLITE_READ && db->readRegion_ && first) {
      try {
        db->readRegion_->insert(lowercasedASCII(first));
      } catch (...) {
      }
    }
    // Ignoring a DELETE turns off the truncate optimization, so that the
    // update hook sees every deleted row. DROP statements also ask for DELETE
    // (on the schema table, and on the dropped table right after the DROP
    // action itself); there an ignore would silently cancel the drop.
    int previous = db->lastAuthorizerAction_;
    db->lastAuthorizerAction_ = action;
    if (action == SQLITE_DELETE && db->tracksChanges_ && first && std::strncmp(first, "sqlite_", 7) != 0) {
      bool partOfDrop = previous == SQLITE_DROP_TABLE || previous == SQLITE_DROP_TEMP_TABLE ||
                        previous == SQLITE_DROP_VIEW || previous == SQLITE_DROP_TEMP_VIEW ||
                        previous == SQLITE_DROP_VTABLE;
      if (!partOfDrop) return SQLITE_IGNORE;
    }
    return SQLITE_OK;
  }
};

// ---- Statement ----

Statement::Statement(Database& database, sqlite3_stmt* handle, std::string sql)
    : database_(&database), handle_(handle), sql_(std::move(sql)) {
  auto names = std::make_shared<std::vector<std::string>>();
  int count = sqlite3_column_count(handle_);
  names->reserve(count);
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(handle_, i);
    names->emplace_back(name ? name : "");
  }
  columns_ = std::move(names);
}

Statement::Statement(Statement&& other) noexcept
    : database_(other.database_), handle_(other.handle_), sql_(std::move(other.sql_)), columns_(other.columns_) {
  other.handle_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(handle_);
    database_ = other.database_;
    handle_ = other.handle_;
    sql_ = std::move(other.sql_);
    columns_ = std::move(other.columns_);
    other.handle_ = nullptr;
  }
  return *this;
}

Statement::~Statement() {
  sqlite3_finalize(handle_);
}

void Statement::bind(const StatementArguments& arguments) {
  sqlite3_reset(handle_);
  sqlite3_clear_bindings(handle_);
  int expected = sqlite3_bind_parameter_count(handle_);
  if (expected != int(arguments.size())) {
    throw DatabaseError(DatabaseError::Kind::misuse,
                        "wrong number of statement arguments: expected " + std::to_string(expected) + ", got " +
                            std::to_string(arguments.size()),
                        SQLITE_MISUSE, sql_);
  }
  for (int i = 0; i < expected; ++i) {
    const DatabaseValue& value = arguments[i];
    int rc = SQLITE_OK;
    switch (value.type()) {
      case DatabaseValue::Type::null:
        rc = sqlite3_bind_null(handle_, i + 1);
        break;
      case DatabaseValue::Type::integer:
        rc = sqlite3_bind_int64(handle_, i + 1, *value.integer());
        break;
      case DatabaseValue::Type::real:
        rc = sqlite3_bind_double(handle_, i + 1, *value.real());
        break;
      case DatabaseValue::Type::text: {
        const std::string& text = *value.text();
        rc = sqlite3_bind_text64(handle_, i + 1, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
      case DatabaseValue::Type::blob: {
        const Blob& blob = *value.blob();
        rc = blob.empty() ? sqlite3_bind_zeroblob(handle_, i + 1, 0)
                          : sqlite3_bind_blob64(handle_, i + 1, blob.data(), blob.size(), SQLITE_TRANSIENT);
        break;
      }
    }
    if (rc != SQLITE_OK) database_->throwError(rc, sql_);
  }
}

bool Statement::step() {
  int rc = sqlite3_step(handle_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Read the message before the reset clears it.
  std::string message = sqlite3_errmsg(database_->handle());
  int code = sqlite3_extended_errcode(database_->handle());
  sqlite3_reset(handle_);
  throw DatabaseError::fromSQLite(code, std::move(message), sql_);
}

Row Statement::row() {
  int count = sqlite3_data_count(handle_);
  std::vector<DatabaseValue> values;
  values.reserve(count);
  for (int i = 0; i < count; ++i) {
    switch (sqlite3_column_type(handle_, i)) {
      case SQLITE_INTEGER:
        values.emplace_back(std::int64_t(sqlite3_column_int64(handle_, i)));
        break;
      case SQLITE_FLOAT:
        values.emplace_back(sqlite3_column_double(handle_, i));
        break;
      case SQLITE_TEXT: {
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(handle_, i));
        values.emplace_back(std::string(text ? text : "", sqlite3_column_bytes(handle_, i)));
        break;
      }
      case SQLITE_BLOB: {
        auto bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(handle_, i));
        int size = sqlite3_column_bytes(handle_, i);
        values.emplace_back(bytes ? Blob(bytes, bytes + size) : Blob());
        break;
      }
      default:
        values.emplace_back();
    }
  }
  return Row(columns_, std::move(values));
}

void Statement::reset() {
  sqlite3_reset(handle_);
}

void Statement::execute(const StatementArguments& arguments) {
  bind(arguments);
  while (step()) {
  }
  reset();
}

std::vector<Row> Statement::fetchAll(const StatementArguments& arguments) {
  bind(arguments);
  std::vector<Row> rows;
  while (step()) rows.push_back(row());
  reset();
  return rows;
}

std::optional<Row> Statement::fetchOne(const StatementArguments& arguments) {
  bind(arguments);
  std::optional<Row> result;
  if (step()) result = row();
  reset();
  return result;
}

void Statement::forEach(const StatementArguments& arguments, const std::function<void(const Row&)>& body) {
  bind(arguments);
  try {
    while (step()) body(row());
  } catch (...) {
    reset();
    throw;
  }
  reset();
}

bool Statement::isReadOnly() const {
  return sqlite3_stmt_readonly(handle_) != 0;
}

// ---- Database ----

Database::Database(sqlite3* handle, std::string path, bool readOnly)
    : handle_(handle), path_(std::move(path)), readOnly_(readOnly) {}

std::unique_ptr<Database> Database::open(const std::string& path, OpenMode mode,
                                         const DatabaseConfiguration& configuration) {
  int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI | SQLITE_OPEN_EXRESCODE;
  switch (mode) {
    case OpenMode::readWriteCreate:
      flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
      break;
    case OpenMode::readWrite:
      flags |= SQLITE_OPEN_READWRITE;
      break;
    case OpenMode::readOnly:
      flags |= SQLITE_OPEN_READONLY;
      break;
  }
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close_v2(handle);
    throw DatabaseError::fromSQLite(rc, message + " (" + path + ")");
  }
  std::unique_ptr<Database> db(new Database(handle, path, mode == OpenMode::readOnly));
  db->clock_ = configuration.clock;
  sqlite3_extended_result_codes(handle, 1);
  if (!configuration.checkpointOnClose) sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_set_authorizer(handle, &DatabaseHooks::authorize, db.get());
  sqlite3_busy_timeout(handle, int(configuration.busyTimeout.count()));
  db->setForeignKeysEnabled(configuration.foreignKeysEnabled);
  db->execute("PRAGMA cache_size = -" + std::to_string(configuration.cacheSizeKiB));
  db->execute("PRAGMA mmap_size = " + std::to_string(configuration.memoryMapBytes));
  for (const auto& statement : configuration.setupStatements) db->execute(statement);
  return db;
}

Database::~Database() {
  cache_.clear();
  recency_.clear();
  sqlite3_close_v2(handle_);
}

void Database::throwError(int resultCode, std::string_view sql) const {
  std::string message = sqlite3_errmsg(handle_);
  int code = sqlite3_extended_errcode(handle_);
  if ((code & 0xff) != (resultCode & 0xff)) code = resultCode;
  throw DatabaseError::fromSQLite(code, std::move(message), std::string(sql));
}

Statement Database::prepare(std::string_view sql) {
  sqlite3_stmt* handle = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v3(handle_, sql.data(), int(sql.size()), 0, &handle, &tail);
  if (rc != SQLITE_OK) throwError(rc, sql);
  if (!handle) {
    throw DatabaseError(DatabaseError::Kind::misuse, "empty statement", SQLITE_MISUSE, std::string(sql));
  }
  Statement statement(*this, handle, std::string(sql));
  // Only trailing white space or comments may follow the one statement.
  for (const char* p = tail; p && p < sql.data() + sql.size(); ++p) {
    if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';') {
      throw DatabaseError(DatabaseError::Kind::misuse, "several statements where one was expected", SQLITE_MISUSE,
                          std::string(sql));
    }
  }
  return statement;
}

template <class Body>
void Database::withStatement(std::string_view sql, Body&& body) {
  if (readRegion_) {
    // Region tracking needs the authorizer to see this statement compiled.
    Statement statement = prepare(sql);
    body(statement);
    return;
  }
  std::string key(sql);
  auto found = cache_.find(key);
  if (found == cache_.end()) {
    auto statement = std::make_unique<Statement>(prepare(sql));
    recency_.push_front(key);
    found = cache_.emplace(std::move(key), CachedStatement{std::move(statement), false, recency_.begin()}).first;
  } else {
    recency_.splice(recency_.begin(), recency_, found->second.recency);
  }
  // A reference, not the iterator: the body may add and drop other entries.
  CachedStatement& entry = found->second;
  if (entry.inUse) {
    Statement statement = prepare(sql);
    body(statement);
    return;
  }
  entry.inUse = true;
  trimStatementCache();
  Statement& statement = *entry.statement;
  try {
    body(statement);
  } catch (...) {
    statement.reset();
    entry.inUse = false;
    throw;
  }
  statement.reset();
  entry.inUse = false;
}

void Database::trimStatementCache() {
  auto candidate = recency_.end();
  while (cache_.size() > statementCacheCapacity && candidate != recency_.begin()) {
    --candidate;
    auto found = cache_.find(*candidate);
    if (found->second.inUse) continue;
    cache_.erase(found);
    candidate = recency_.erase(candidate);
  }
}

void Database::execute(std::string_view sql) {
  const char* tail = sql.data();
  const char* end = sql.data() + sql.size();
  while (tail < end) {
    sqlite3_stmt* raw = nullptr;
    const char* next = nullptr;
    int rc = sqlite3_prepare_v2(handle_, tail, int(end - tail), &raw, &next);
    if (rc != SQLITE_OK) throwError(rc, std::string_view(tail, end - tail));
    if (!raw) {
      if (next == tail) break;
      tail = next;
      continue;
    }
    Statement statement(*this, raw, std::string(tail, next - tail));
    while (statement.step()) {
    }
    tail = next;
  }
}

void Database::execute(std::string_view sql, const StatementArguments& arguments) {
  withStatement(sql, [&](Statement& statement) { statement.execute(arguments); });
}

std::vector<Row> Database::fetchAll(std::string_view sql, const StatementArguments& arguments) {
  std::vector<Row> rows;
  withStatement(sql, [&](Statement& statement) { rows = statement.fetchAll(arguments); });
  return rows;
}

std::optional<Row> Database::fetchOne(std::string_view sql, const StatementArguments& arguments) {
  std::optional<Row> row;
  withStatement(sql, [&](Statement& statement) { row = statement.fetchOne(arguments); });
  return row;
}

void Database::forEach(std::string_view sql, const StatementArguments& arguments,
                       const std::function<void(const Row&)>& body) {
  withStatement(sql, [&](Statement& statement) { statement.forEach(arguments, body); });
}

std::int64_t Database::changesCount() const {
  return sqlite3_changes64(handle_);
}

std::int64_t Database::lastInsertedRowID() const {
  return sqlite3_last_insert_rowid(handle_);
}

bool Database::isInsideTransaction() const {
  return sqlite3_get_autocommit(handle_) == 0;
}

void Database::beginTransaction(TransactionKind kind) {
  switch (kind) {
    case TransactionKind::deferred:
      execute("BEGIN DEFERRED TRANSACTION");
      break;
    case TransactionKind::immediate:
      execute("BEGIN IMMEDIATE TRANSACTION");
      break;
    case TransactionKind::exclusive:
      execute("BEGIN EXCLUSIVE TRANSACTION");
      break;
  }
}

void Database::commit() {
  execute("COMMIT TRANSACTION");
}

void Database::rollbackQuietly() noexcept {
  if (sqlite3_get_autocommit(handle_) == 0) sqlite3_exec(handle_, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
}

void Database::setForeignKeysEnabled(bool enabled) {
  execute(enabled ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF");
}

bool Database::foreignKeysEnabled() {
  return fetchValue<bool>("PRAGMA foreign_keys").value_or(false);
}

void Database::enableChangeTracking() {
  if (tracksChanges_) return;
  tracksChanges_ = true;
  sqlite3_update_hook(handle_, &DatabaseHooks::update, this);
  sqlite3_commit_hook(handle_, &DatabaseHooks::commit, this);
  sqlite3_rollback_hook(handle_, &DatabaseHooks::rollback, this);
  // Statements compiled before now may still use the truncate optimization.
  cache_.clear();
  recency_.clear();
}

std::set<std::string> Database::takeCommittedChanges() {
  std::set<std::string> changes;
  changes.swap(committedChanges_);
  return changes;
}

void Database::setReadRegion(std::set<std::string>* region) {
  readRegion_ = region;
}

}  // namespace ravo
