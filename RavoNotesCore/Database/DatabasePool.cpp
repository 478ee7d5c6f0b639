#include "RavoNotesCore/Database/DatabasePool.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>

#include "RavoNotesCore/Support/Log.h"

namespace ravo {

namespace {
// The pool whose writer the current thread holds, to refuse reentrant writes.
thread_local const DatabasePool* writingPool = nullptr;

struct WritingScope {
  const DatabasePool* previous;
  explicit WritingScope(const DatabasePool* pool) : previous(writingPool) { writingPool = pool; }
  ~WritingScope() { writingPool = previous; }
};
}  // namespace

DatabasePool::DatabasePool(std::string path, DatabaseConfiguration configuration, bool inMemory)
    : path_(std::move(path)), configuration_(std::move(configuration)), inMemory_(inMemory) {}

DatabasePool::~DatabasePool() {
  // Readers close first, so that none of them keeps the log in use.
  idleReaders_.clear();
  if (writer_ && !inMemory_) truncateLongLog();
}

std::shared_ptr<DatabasePool> DatabasePool::openFile(const std::string& path,
                                                     const DatabaseConfiguration& configuration) {
  std::shared_ptr<DatabasePool> pool(new DatabasePool(path, configuration, false));
  pool->writer_ = Database::open(path, Database::OpenMode::readWriteCreate, configuration);
  // Also the first read of the file: a file that is not a database fails here.
  pool->writer_->execute("PRAGMA journal_mode = WAL");
  pool->writer_->execute("PRAGMA synchronous = " + configuration.writerSynchronous);
  pool->writer_->enableChangeTracking();
  return pool;
}

std::shared_ptr<DatabasePool> DatabasePool::openExistingFile(const std::string& path,
                                                             const DatabaseConfiguration& configuration) {
  std::shared_ptr<DatabasePool> pool(new DatabasePool(path, configuration, false));
  pool->writer_ = Database::open(path, Database::OpenMode::readWrite, configuration);
  pool->writer_->execute("PRAGMA journal_mode = WAL");
  pool->writer_->execute("PRAGMA synchronous = " + configuration.writerSynchronous);
  pool->writer_->enableChangeTracking();
  return pool;
}

std::shared_ptr<DatabasePool> DatabasePool::openInMemory(const DatabaseConfiguration& configuration) {
  std::shared_ptr<DatabasePool> pool(new DatabasePool(":memory:", configuration, true));
  pool->writer_ = Database::open(":memory:", Database::OpenMode::readWriteCreate, configuration);
  pool->writer_->enableChangeTracking();
  return pool;
}

std::shared_ptr<DatabasePool> DatabasePool::openReadOnlyFile(const std::string& path,
                                                             const DatabaseConfiguration& configuration,
                                                             std::shared_ptr<const void> keepAlive) {
  std::shared_ptr<DatabasePool> pool(new DatabasePool(path, configuration, false));
  pool->keepAlive_ = std::move(keepAlive);
  pool->readOnly_ = true;
  return pool;
}

void DatabasePool::writeImpl(const std::function<void(Database&)>& body, bool transaction) {
  if (readOnly_) {
    throw DatabaseError(DatabaseError::Kind::sqlite, "attempt to write a readonly database", SQLITE_READONLY);
  }
  if (writingPool == this) {
    throw DatabaseError(DatabaseError::Kind::misuse, "a write was started inside a write of the same database");
  }
  std::set<std::string> changes;
  {
    std::lock_guard lock(writerMutex_);
    WritingScope scope(this);
    Database& db = *writer_;
    try {
      if (transaction) {
        db.inTransaction(TransactionKind::immediate, body);
      } else {
        body(db);
      }
    } catch (...) {
      // A body that left a transaction open must not leak it into the next write.
      db.rollbackQuietly();
      (void)db.takeCommittedChanges();
      throw;
    }
    if (db.isInsideTransaction()) {
      db.rollbackQuietly();
      (void)db.takeCommittedChanges();
      throw DatabaseError(DatabaseError::Kind::misuse, "a write left a transaction open");
    }
    changes = db.takeCommittedChanges();
    if (!inMemory_) truncateLongLog();
  }
  if (!changes.empty()) notifyCommitObservers(changes);
}

namespace {
// How long a truncating checkpoint waits for readers to leave the log: long
// enough for a short read to finish, short enough not to stall the writer.
constexpr int checkpointWaitMilliseconds = 100;
}  // namespace

void DatabasePool::truncateLongLog() {
  if (configuration_.logTruncationBytes <= 0) return;
  sqlite3* handle = writer_->handle();
  const char* databaseName = sqlite3_db_filename(handle, "main");
  if (!databaseName || !*databaseName) return;
  const char* logName = sqlite3_filename_wal(databaseName);
  struct stat status {};
  if (!logName || ::stat(logName, &status) != 0 || status.st_size <= configuration_.logTruncationBytes) return;

  sqlite3_busy_timeout(handle, checkpointWaitMilliseconds);
  int rc = sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_busy_timeout(handle, int(configuration_.busyTimeout.count()));
  // Busy: a reader (or another process's writer) still uses the log; what
  // could be copied was, and a later write tries again.
  if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) {
    log::Logger("database").error(std::string("log checkpoint failed: ") + sqlite3_errstr(rc));
  }
}

void DatabasePool::readImpl(const std::function<void(Database&)>& body, std::set<std::string>* region) {
  if (inMemory_) {
    auto runRead = [&](Database& db, bool ownTransaction) {
      db.setReadRegion(region);
      try {
        if (ownTransaction) {
          db.inTransaction(TransactionKind::deferred, body);
        } else {
          body(db);
        }
      } catch (...) {
        db.setReadRegion(nullptr);
        throw;
      }
      db.setReadRegion(nullptr);
    };
    if (writingPool == this) {
      runRead(*writer_, false);  // inside the write's own transaction
      return;
    }
    std::lock_guard lock(writerMutex_);
    runRead(*writer_, true);
    return;
  }
  std::unique_ptr<Database> reader = acquireReader();
  reader->setReadRegion(region);
  try {
    reader->inTransaction(TransactionKind::deferred, body);
  } catch (...) {
    reader->setReadRegion(nullptr);
    releaseReader(std::move(reader));
    throw;
  }
  reader->setReadRegion(nullptr);
  releaseReader(std::move(reader));
}

std::unique_ptr<Database> DatabasePool::acquireReader() {
  std::unique_lock lock(readersMutex_);
  for (;;) {
    if (!idleReaders_.empty()) {
      auto reader = std::move(idleReaders_.back());
      idleReaders_.pop_back();
      return reader;
    }
    if (openReaders_ < std::max(1, configuration_.maximumReaderCount)) {
      ++openReaders_;
      lock.unlock();
      try {
        return Database::open(path_, Database::OpenMode::readOnly, configuration_);
      } catch (...) {
        lock.lock();
        --openReaders_;
        readerAvailable_.notify_one();
        throw;
      }
    }
    readerAvailable_.wait(lock);
  }
}

void DatabasePool::releaseReader(std::unique_ptr<Database> reader) {
  {
    std::lock_guard lock(readersMutex_);
    reader->rollbackQuietly();
    idleReaders_.push_back(std::move(reader));
  }
  readerAvailable_.notify_one();
}

std::uint64_t DatabasePool::addCommitObserver(CommitObserver observer) {
  std::lock_guard lock(observersMutex_);
  std::uint64_t id = nextObserverID_++;
  observers_.emplace_back(id, std::make_shared<CommitObserver>(std::move(observer)));
  return id;
}

void DatabasePool::removeCommitObserver(std::uint64_t id) {
  std::lock_guard lock(observersMutex_);
  std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void DatabasePool::notifyCommitObservers(const std::set<std::string>& changes) {
  std::vector<std::shared_ptr<CommitObserver>> observers;
  {
    std::lock_guard lock(observersMutex_);
    for (const auto& entry : observers_) observers.push_back(entry.second);
  }
  for (const auto& observer : observers) {
    try {
      (*observer)(changes);
    } catch (const std::exception& error) {
      log::Logger("database").error(std::string("commit observer failed: ") + error.what());
    }
  }
}

}  // namespace ravo
