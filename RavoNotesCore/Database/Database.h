#pragma once
// One SQLite connection (the thin RAII layer over the C API).
//
// A Database is owned by whoever opened it (normally a DatabasePool) and
// closes its connection when destroyed. It is NOT thread-safe: use it from
// one thread at a time, which the pool guarantees by handing it out inside
// its read and write calls only.
//
// Every failing SQLite call throws DatabaseError with sqlite3_errmsg's text.
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "RavoNotesCore/Database/DatabaseError.h"
#include "RavoNotesCore/Database/DatabaseValue.h"
#include "RavoNotesCore/Database/Row.h"
#include "RavoNotesCore/Support/Clock.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ravo {

class Database;

// Settings applied to every connection a pool opens.
struct DatabaseConfiguration {
  bool foreignKeysEnabled = true;
  std::chrono::milliseconds busyTimeout{5000};
  // Statements run on each connection right after it opens (after the
  // foreign-key and busy settings), for example "PRAGMA secure_delete = ON".
  std::vector<std::string> setupStatements;
  // The synchronous level of the writer of a file database in WAL mode.
  std::string writerSynchronous = "FULL";
  // Reader connections of a file pool, at most this many at a time.
  int maximumReaderCount = 5;
  // Page cache of each connection, in KiB, and the size of the file that
  // connections read through a memory map (0: none). Both only tune speed:
  // a scan of a large table then costs memory reads instead of system calls.
  int cacheSizeKiB = 8 * 1024;
  std::int64_t memoryMapBytes = 256 * 1024 * 1024;
  // Whether the last connection to close copies the write-ahead log into the
  // database and removes it. Off, the log stays (each commit in it already
  // synced) until a later commit's automatic checkpoint copies it, so a
  // short process that commits once pays one sync instead of five.
  bool checkpointOnClose = true;
  // Once a write leaves the write-ahead log longer than this many bytes, the
  // writer copies the log into the database and cuts it to nothing (0: never).
  // Small writes never reach it, as the automatic checkpoint lets the log
  // start over every thousand pages or so; a large import or append does, and
  // a long log left behind would be read whole by the next process that is
  // the first to open the file.
  std::int64_t logTruncationBytes = 8 * 1024 * 1024;
  // The clock the library's writes date their rows and new ids by; tests hand
  // in a fake one. Must outlive the pool.
  const Clock* clock = &systemClock();
};

// A prepared statement. Move-only; finalized on destruction. Belongs to the
// Database that prepared it and must not outlive it.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  [[nodiscard]] const std::string& sql() const { return sql_; }

  // Resets the statement, then binds the arguments to its placeholders in
  // order. Throws when the count differs from the number of placeholders.
  void bind(const StatementArguments& arguments);
  // Steps once: true when a row is available, false when done.
  bool step();
  // The row the last step() produced.
  [[nodiscard]] Row row();
  void reset();

  // Conveniences that bind, run to the end and reset.
  void execute(const StatementArguments& arguments = {});
  std::vector<Row> fetchAll(const StatementArguments& arguments = {});
  std::optional<Row> fetchOne(const StatementArguments& arguments = {});
  void forEach(const StatementArguments& arguments, const std::function<void(const Row&)>& body);

  // True when the statement does not write (sqlite3_stmt_readonly).
  [[nodiscard]] bool isReadOnly() const;

 private:
  friend class Database;
  Statement(Database& database, sqlite3_stmt* handle, std::string sql);

  Database* database_;
  sqlite3_stmt* handle_;
  std::string sql_;
  std::shared_ptr<const std::vector<std::string>> columns_;
};

enum class TransactionKind { deferred, immediate, exclusive };

class Database {
 public:
  enum class OpenMode { readWriteCreate, readWrite, readOnly };

  // Opens a connection and applies the configuration (except the journal
  // mode, which the pool sets). `path` may be a file name or a URI.
  static std::unique_ptr<Database> open(const std::string& path, OpenMode mode,
                                        const DatabaseConfiguration& configuration);

  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one or several statements without arguments, separated by ";".
  void execute(std::string_view sql);
  // Runs one statement with arguments.
  void execute(std::string_view sql, const StatementArguments& arguments);

  std::vector<Row> fetchAll(std::string_view sql, const StatementArguments& arguments = {});
  std::optional<Row> fetchOne(std::string_view sql, const StatementArguments& arguments = {});
  // Walks the rows with a cursor; the body must not keep references to rows.
  void forEach(std::string_view sql, const StatementArguments& arguments, const std::function<void(const Row&)>& body);

  // The first column of the first row; nothing when there is no row or the
  // value is NULL. Throws DatabaseError(decoding) for a wrong type.
  template <class T>
  std::optional<T> fetchValue(std::string_view sql, const StatementArguments& arguments = {}) {
    auto row = fetchOne(sql, arguments);
    if (!row || row->count() == 0 || (*row)[0].isNull()) return std::nullopt;
    return row->get<T>(0);
  }
  // The first column of every row; NULLs are skipped unless T is std::optional.
  template <class T>
  std::vector<T> fetchValues(std::string_view sql, const StatementArguments& arguments = {}) {
    std::vector<T> values;
    forEach(sql, arguments, [&](const Row& row) {
      if constexpr (!detail::IsOptional<T>::value) {
        if (row[0].isNull()) return;
      }
      values.push_back(row.get<T>(0));
    });
    return values;
  }

  // A new prepared statement, owned by the caller, for reuse in a loop.
  [[nodiscard]] Statement prepare(std::string_view sql);

  // Rows changed by the last INSERT, UPDATE or DELETE (sqlite3_changes64).
  [[nodiscard]] std::int64_t changesCount() const;
  [[nodiscard]] std::int64_t lastInsertedRowID() const;
  [[nodiscard]] bool isInsideTransaction() const;

  void beginTransaction(TransactionKind kind = TransactionKind::deferred);
  void commit();
  // Rolls back when a transaction is open; never throws.
  void rollbackQuietly() noexcept;

  // Runs body inside a transaction: commits when it returns, rolls back and
  // rethrows when it throws.
  template <class Body>
  decltype(auto) inTransaction(TransactionKind kind, Body&& body) {
    beginTransaction(kind);
    try {
      if constexpr (std::is_void_v<decltype(body(*this))>) {
        body(*this);
        commit();
      } else {
        decltype(auto) result = body(*this);
        commit();
        return result;
      }
    } catch (...) {
      rollbackQuietly();
      throw;
    }
  }

  void setForeignKeysEnabled(bool enabled);
  [[nodiscard]] bool foreignKeysEnabled();

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] bool isReadOnly() const { return readOnly_; }

  // ---- Change and read tracking, used by the pool's observation. ----

  // Turns on recording of the tables that committed transactions changed.
  void enableChangeTracking();
  // The tables changed by transactions committed since the last call, in
  // lower case (full-text shadow tables also count as their virtual table).
  [[nodiscard]] std::set<std::string> takeCommittedChanges();
  // While a region is set, every table that statements prepared on this
  // connection read is added to it (statements are prepared afresh so that
  // none escapes). Pass nullptr to stop.
  void setReadRegion(std::set<std::string>* region);

  // Prepared statements are kept for reuse, at most this many per connection:
  // the least recently used one not running goes first.
  static constexpr std::size_t statementCacheCapacity = 64;
  [[nodiscard]] std::size_t cachedStatementCount() const { return cache_.size(); }

  // The raw handle, for the toolkit's internals only.
  [[nodiscard]] sqlite3* handle() const { return handle_; }
  // The clock of the configuration the connection was opened with.
  [[nodiscard]] const Clock& clock() const { return *clock_; }
  [[noreturn]] void throwError(int resultCode, std::string_view sql = {}) const;

 private:
  Database(sqlite3* handle, std::string path, bool readOnly);
  friend class Statement;
  friend struct DatabaseHooks;

  // Borrows the cached statement for sql (or a fresh one when the cached one
  // is in use by an enclosing call) and runs body with it.
  template <class Body>
  void withStatement(std::string_view sql, Body&& body);

  sqlite3* handle_;
  std::string path_;
  bool readOnly_;
  const Clock* clock_ = &systemClock();

  // Drops least recently used statements not in use until the cache fits.
  void trimStatementCache();

  struct CachedStatement {
    std::unique_ptr<Statement> statement;
    bool inUse = false;
    std::list<std::string>::iterator recency;
  };
  // Keys of cache_, the most recently used first.
  std::list<std::string> recency_;
  std::unordered_map<std::string, CachedStatement> cache_;

  bool tracksChanges_ = false;
  std::set<std::string> pendingChanges_;
  std::set<std::string> committedChanges_;
  std::set<std::string>* readRegion_ = nullptr;
  int lastAuthorizerAction_ = 0;
};

}  // namespace ravo
