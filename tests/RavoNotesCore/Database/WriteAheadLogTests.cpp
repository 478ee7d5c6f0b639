#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/DatabasePool.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using ::ravo::testing::TemporaryDirectory;

// A file system layer over the default one that counts the syncs of every
// file SQLite opens through it (databases are opened as "file:...?vfs=").
constexpr const char* countingName = "ravo-sync-counting";
std::atomic<int> syncCount{0};

struct CountingFile {
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* realOf(sqlite3_file* file) {
  return reinterpret_cast<CountingFile*>(file)->real;
}

int countingClose(sqlite3_file* file) {
  return realOf(file)->pMethods->xClose(realOf(file));
}
int countingRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return realOf(f)->pMethods->xRead(realOf(f), buffer, amount, offset);
}
int countingWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  return realOf(f)->pMethods->xWrite(realOf(f), buffer, amount, offset);
}
int countingTruncate(sqlite3_file* f, sqlite3_int64 size) {
  return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int countingSync(sqlite3_file* f, int flags) {
  ++syncCount;
  return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int countingFileSize(sqlite3_file* f, sqlite3_int64* size) {
  return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int countingLock(sqlite3_file* f, int level) {
  return realOf(f)->pMethods->xLock(realOf(f), level);
}
int countingUnlock(sqlite3_file* f, int level) {
  return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int countingCheckReservedLock(sqlite3_file* f, int* out) {
  return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int countingFileControl(sqlite3_file* f, int op, void* argument) {
  return realOf(f)->pMethods->xFileControl(realOf(f), op, argument);
}
int countingSectorSize(sqlite3_file* f) {
  return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int countingDeviceCharacteristics(sqlite3_file* f) {
  return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
int countingShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int countingShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void countingShmBarrier(sqlite3_file* f) {
  realOf(f)->pMethods->xShmBarrier(realOf(f));
}
int countingShmUnmap(sqlite3_file* f, int deleteFlag) {
  return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}
int countingFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}
int countingUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  return realOf(f)->pMethods->xUnfetch(realOf(f), offset, page);
}

const sqlite3_io_methods countingMethods = {
    3,
    countingClose,
    countingRead,
    countingWrite,
    countingTruncate,
    countingSync,
    countingFileSize,
    countingLock,
    countingUnlock,
    countingCheckReservedLock,
    countingFileControl,
    countingSectorSize,
    countingDeviceCharacteristics,
    countingShmMap,
    countingShmLock,
    countingShmBarrier,
    countingShmUnmap,
    countingFetch,
    countingUnfetch,
};

sqlite3_vfs* defaultFileSystem() {
  static sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  return vfs;
}

int countingOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* counting = reinterpret_cast<CountingFile*>(file);
  counting->real = reinterpret_cast<sqlite3_file*>(counting + 1);
  counting->base.pMethods = nullptr;
  int rc = defaultFileSystem()->xOpen(defaultFileSystem(), name, counting->real, flags, outFlags);
  if (counting->real->pMethods) counting->base.pMethods = &countingMethods;
  return rc;
}
int countingDelete(sqlite3_vfs*, const char* name, int syncDirectory) {
  if (syncDirectory) ++syncCount;
  return defaultFileSystem()->xDelete(defaultFileSystem(), name, syncDirectory);
}
int countingAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return defaultFileSystem()->xAccess(defaultFileSystem(), name, flags, out);
}
int countingFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return defaultFileSystem()->xFullPathname(defaultFileSystem(), name, size, out);
}

void registerCountingFileSystem() {
  static sqlite3_vfs vfs = [] {
    sqlite3_vfs copy = *defaultFileSystem();
    copy.zName = countingName;
    copy.szOsFile = int(sizeof(CountingFile)) + defaultFileSystem()->szOsFile;
    copy.pNext = nullptr;
    copy.xOpen = countingOpen;
    copy.xDelete = countingDelete;
    copy.xAccess = countingAccess;
    copy.xFullPathname = countingFullPathname;
    return copy;
  }();
  static const int registered = sqlite3_vfs_register(&vfs, 0);
  ASSERT_EQ(registered, SQLITE_OK);
}

std::string countedPath(const std::filesystem::path& file) {
  registerCountingFileSystem();
  return "file:" + file.string() + "?vfs=" + countingName;
}

std::uintmax_t logSize(const std::filesystem::path& database) {
  std::error_code error;
  auto size = std::filesystem::file_size(database.string() + "-wal", error);
  return error ? 0 : size;
}

constexpr std::int64_t limit = 1024 * 1024;

DatabaseConfiguration libraryLike() {
  DatabaseConfiguration configuration = AppDatabase::configuration();
  configuration.logTruncationBytes = limit;
  return configuration;
}

// Writes about four times the limit in one transaction.
void writeLarge(DatabasePool& pool) {
  pool.write([](Database& db) {
    db.execute("CREATE TABLE IF NOT EXISTS big (a BLOB)");
    db.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO big SELECT randomblob(2000) FROM n");
  });
}

void writeSmall(DatabasePool& pool) {
  pool.write(
      [](Database& db) { db.execute("CREATE TABLE IF NOT EXISTS small (a TEXT); INSERT INTO small VALUES ('x')"); });
}

}  // namespace

TEST(WriteAheadLog, ALargeWriteLeavesTheLogNoLongerThanTheLimit) {
  TemporaryDirectory folder;
  auto file = folder / "db.sqlite";
  {
    auto pool = DatabasePool::openFile(file.string(), libraryLike());
    writeLarge(*pool);
    EXPECT_LE(logSize(file), std::uintmax_t(limit));
    EXPECT_EQ(pool->read([](Database& db) { return db.fetchValue<int>("SELECT count(*) FROM big"); }), 2000);
  }
  // Nothing was lost by cutting the log.
  auto reopened = DatabasePool::openFile(file.string(), libraryLike());
  EXPECT_EQ(reopened->read([](Database& db) { return db.fetchValue<int>("SELECT count(*) FROM big"); }), 2000);
}

TEST(WriteAheadLog, AReaderInTheLogDelaysTheCutToALaterWriteOrTheClose) {
  TemporaryDirectory folder;
  for (bool laterWrite : {true, false}) {
    SCOPED_TRACE(laterWrite ? "later write" : "close");
    auto file = folder / (laterWrite ? "write.sqlite" : "close.sqlite");
    auto pool = DatabasePool::openFile(file.string(), libraryLike());
    writeSmall(*pool);
    auto other = DatabasePool::openFile(file.string(), libraryLike());
    other->read([&](Database& db) {
      // This read keeps the log from being cut; the write still succeeds.
      EXPECT_EQ(db.fetchValue<int>("SELECT count(*) FROM small"), 1);
      writeLarge(*pool);
    });
    EXPECT_GT(logSize(file), std::uintmax_t(limit));
    if (laterWrite) {
      writeSmall(*pool);
    } else {
      other.reset();
      pool.reset();
    }
    EXPECT_LE(logSize(file), std::uintmax_t(limit));
  }
}

TEST(WriteAheadLog, SmallWritesSyncNoMoreThanWithoutTheLimit) {
  TemporaryDirectory folder;
  auto syncsOfSmallWrites = [&](const std::string& name, std::int64_t truncationBytes) {
    auto configuration = libraryLike();
    configuration.logTruncationBytes = truncationBytes;
    auto path = countedPath(folder / name);
    {
      auto pool = DatabasePool::openFile(path, configuration);
      writeSmall(*pool);
    }
    syncCount = 0;
    for (int run = 0; run < 5; ++run) {
      auto pool = DatabasePool::openFile(path, configuration);
      writeSmall(*pool);
    }
    return syncCount.load();
  };
  int withoutLimit = syncsOfSmallWrites("without.sqlite", 0);
  int withLimit = syncsOfSmallWrites("with.sqlite", limit);
  EXPECT_GT(withoutLimit, 0);  // the counting layer sees the commits' syncs
  EXPECT_EQ(withLimit, withoutLimit);

  // A large write through the same layer does cut the log.
  auto pool = DatabasePool::openFile(countedPath(folder / "large.sqlite"), libraryLike());
  writeLarge(*pool);
  EXPECT_LE(logSize(folder / "large.sqlite"), std::uintmax_t(limit));
}

}  // namespace ravo
