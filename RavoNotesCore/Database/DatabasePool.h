#pragma once
// The connection pool through which every read and write of a database runs.
//
// A file pool has one writer connection and up to `maximumReaderCount`
// read-only reader connections, in write-ahead-log mode: writes are
// serialised, each in its own IMMEDIATE transaction; reads run on readers at
// the same time as a write, each in one read transaction, and see the last
// committed state. An in-memory pool has a single connection that serves
// reads and writes one at a time.
//
// The writer of a file pool runs with synchronous=FULL: a commit that returns
// has reached the disk, so nothing that was acknowledged after it (the edit
// journal is emptied right after a commit) can be rolled back by a power loss.
//
// Thread-safety: every member may be called from any thread. The Database
// handed to a body is valid only inside that body and on that thread.
// A write inside a write of the same pool on the same thread throws
// DatabaseError(misuse); a read inside a write of an in-memory pool runs on
// the writer inside the write's transaction.
//
// A write that leaves the write-ahead log longer than `logTruncationBytes`
// is followed by a truncating checkpoint on the writer, which waits only
// briefly for readers still using the log; when they keep it busy the next
// write (or the closing pool) tries again.
//
// After each committed write the pool tells its commit observers which tables
// the transaction changed (on the writing thread, after the writer is free).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "RavoNotesCore/Database/Database.h"

namespace ravo {

class DatabasePool : public std::enable_shared_from_this<DatabasePool> {
 public:
  // Opens (creating it when missing, but not its folder) the database file,
  // sets write-ahead logging and the writer's synchronous level. Throws
  // DatabaseError when the file cannot be opened or is not a database.
  static std::shared_ptr<DatabasePool> openFile(const std::string& path, const DatabaseConfiguration& configuration);
  // Opens a file that must exist; never creates one.
  static std::shared_ptr<DatabasePool> openExistingFile(const std::string& path,
                                                        const DatabaseConfiguration& configuration);
  // A private in-memory database on one connection.
  static std::shared_ptr<DatabasePool> openInMemory(const DatabaseConfiguration& configuration);
  // Reads an existing file without ever writing it: no writer is opened and
  // every write throws DatabaseError (SQLITE_READONLY). `keepAlive` is held
  // until the pool closes (for example a private copy that the pool reads).
  // The file is not read here.
  static std::shared_ptr<DatabasePool> openReadOnlyFile(const std::string& path,
                                                        const DatabaseConfiguration& configuration,
                                                        std::shared_ptr<const void> keepAlive = nullptr);

  ~DatabasePool();
  DatabasePool(const DatabasePool&) = delete;
  DatabasePool& operator=(const DatabasePool&) = delete;

  // Runs body in one IMMEDIATE transaction of the writer: committed when the
  // body returns, rolled back (and the error rethrown) when it throws.
  template <class Body>
  auto write(Body&& body) {
    return run<Body>(std::forward<Body>(body), [this](const std::function<void(Database&)>& f) { writeImpl(f, true); });
  }
  // Exclusive use of the writer without a transaction (migrations, VACUUM,
  // checkpoints). Observers still hear of what committed.
  template <class Body>
  auto writeWithoutTransaction(Body&& body) {
    return run<Body>(std::forward<Body>(body),
                     [this](const std::function<void(Database&)>& f) { writeImpl(f, false); });
  }
  // Runs body in one read transaction on a reader.
  template <class Body>
  auto read(Body&& body) {
    return run<Body>(std::forward<Body>(body),
                     [this](const std::function<void(Database&)>& f) { readImpl(f, nullptr); });
  }
  // A read that also collects the tables its statements read (for observation).
  void readTracking(const std::function<void(Database&)>& body, std::set<std::string>& region) {
    readImpl(body, &region);
  }

  [[nodiscard]] bool isInMemory() const { return inMemory_; }
  [[nodiscard]] bool isReadOnly() const { return readOnly_; }
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] const DatabaseConfiguration& configuration() const { return configuration_; }

  // Commit observers: called after every committed write with the changed
  // tables (lower case), on the writing thread, outside the writer's lock.
  using CommitObserver = std::function<void(const std::set<std::string>& changedTables)>;
  std::uint64_t addCommitObserver(CommitObserver observer);
  // No new call starts after this returns; one already running on another
  // thread may still finish.
  void removeCommitObserver(std::uint64_t id);

 private:
  DatabasePool(std::string path, DatabaseConfiguration configuration, bool inMemory);

  template <class Body, class Runner>
  auto run(Body&& body, Runner&& runner) {
    using Result = std::invoke_result_t<Body&, Database&>;
    if constexpr (std::is_void_v<Result>) {
      runner([&](Database& db) { body(db); });
    } else {
      std::optional<Result> result;
      runner([&](Database& db) { result.emplace(body(db)); });
      return std::move(*result);
    }
  }

  void writeImpl(const std::function<void(Database&)>& body, bool transaction);
  void readImpl(const std::function<void(Database&)>& body, std::set<std::string>* region);
  std::unique_ptr<Database> acquireReader();
  void releaseReader(std::unique_ptr<Database> reader);
  void notifyCommitObservers(const std::set<std::string>& changes);
  // Checkpoints and truncates the write-ahead log when it has grown past the
  // configured length. Never throws: the write before it has committed.
  void truncateLongLog();

  // Constant after construction. keepAlive_ comes first so that it outlives
  // every connection.
  std::shared_ptr<const void> keepAlive_;
  bool readOnly_ = false;
  const std::string path_;
  const DatabaseConfiguration configuration_;
  const bool inMemory_;

  // The writer, guarded by writerMutex_.
  std::mutex writerMutex_;
  std::unique_ptr<Database> writer_;

  // Idle readers and the count of open ones, guarded by readersMutex_.
  std::mutex readersMutex_;
  std::condition_variable readerAvailable_;
  std::vector<std::unique_ptr<Database>> idleReaders_;
  int openReaders_ = 0;

  // Guarded by observersMutex_ (never held while an observer runs).
  std::mutex observersMutex_;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<CommitObserver>>> observers_;
  std::uint64_t nextObserverID_ = 1;
};

}  // namespace ravo
