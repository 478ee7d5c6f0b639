#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "DatabaseTestSupport.h"
#include "RavoNotesCore/Database/DatabaseMigrator.h"
#include "RavoNotesCore/Database/DatabasePool.h"
#include "RavoNotesCore/Database/Record.h"
#include "RavoNotesCore/Database/SQLFragment.h"
#include "RavoNotesCore/Database/ValueObservation.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using ::ravo::testing::TemporaryDirectory;

DatabaseConfiguration testConfiguration() {
  DatabaseConfiguration configuration;
  configuration.busyTimeout = std::chrono::milliseconds(200);
  return configuration;
}

TEST(DatabaseDate, FormatsAndParsesTheLibraryDateText) {
  struct Case {
    const char* text;
    const char* formatted;  // nullptr: does not parse
  };
  const Case cases[] = {
      {"2024-03-09 17:05:00.250", "2024-03-09 17:05:00.250"},
      {"2024-03-09 17:05:00", "2024-03-09 17:05:00.000"},
      {"2024-03-09T17:05:00.25Z", "2024-03-09 17:05:00.250"},
      {"2024-03-09", "2024-03-09 00:00:00.000"},
      {"1969-12-31 23:59:59.999", "1969-12-31 23:59:59.999"},
      {"2024-02-30 00:00:00.000", nullptr},
      {"2024-03-09 25:00:00.000", nullptr},
      {"2024-3-9 17:05:00", nullptr},
      {"", nullptr},
      {"2024-03-09 17:05:00.250 junk", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto date = parseDatabaseDate(c.text);
    ASSERT_EQ(date.has_value(), c.formatted != nullptr);
    if (date) {
      EXPECT_EQ(formatDatabaseDate(*date), c.formatted);
    }
  }
  // Below a millisecond the date is cut toward the past, so text order is time order.
  auto date = *parseDatabaseDate("2024-03-09 17:05:00.250") + std::chrono::microseconds(999);
  EXPECT_EQ(formatDatabaseDate(date), "2024-03-09 17:05:00.250");
  EXPECT_EQ(formatISO8601(date), "2024-03-09T17:05:00.250Z");
  EXPECT_EQ(parseISO8601("2024-03-09T19:05:00.250+02:00"), parseDatabaseDate("2024-03-09 17:05:00.250"));
}

TEST(DatabaseValue, RoundTripsThroughSQLite) {
  auto pool = DatabasePool::openInMemory(testConfiguration());
  pool->write([](Database& db) {
    db.execute("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, d DATETIME, n TEXT)");
    Date when = testing::fixedDate();
    db.execute("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)",
               {std::int64_t(1) << 40, 1.5, "é\0x", Blob{0, 255}, when, std::optional<std::string>()});
    auto row = *db.fetchOne("SELECT * FROM t");
    EXPECT_EQ(row.get<std::int64_t>("i"), std::int64_t(1) << 40);
    EXPECT_EQ(row.get<double>("r"), 1.5);
    EXPECT_EQ(row.get<std::string>("s"), "é");
    EXPECT_EQ(row.get<Blob>("b"), (Blob{0, 255}));
    EXPECT_EQ(row.get<Date>("d"), when);
    EXPECT_EQ(row.get<std::string>("d"), "2024-03-09 17:05:00.250");
    EXPECT_EQ(row.get<std::optional<std::string>>("n"), std::nullopt);
    EXPECT_EQ(row.get<std::optional<std::string>>("no such column"), std::nullopt);
    EXPECT_EQ(row.get<std::int64_t>("I"), std::int64_t(1) << 40);  // names ignore ASCII case
    EXPECT_THROW((void)row.get<std::string>("n"), DatabaseError);
    EXPECT_THROW((void)row.get<int>("i"), DatabaseError);  // out of range
    EXPECT_THROW((void)row.get<int>("s"), DatabaseError);
    EXPECT_THROW((void)row.get<std::string>("missing"), DatabaseError);
    // A number in a date column is seconds since 1970.
    EXPECT_EQ(db.fetchValue<Date>("SELECT 1.5"), dateFromMilliseconds(1500));
    // An empty blob stays a blob, not NULL.
    db.execute("UPDATE t SET b = ?", {Blob{}});
    EXPECT_EQ(db.fetchValue<std::string>("SELECT typeof(b) FROM t"), "blob");
  });
}

TEST(Database, ErrorsCarrySQLitesMessageAndCode) {
  auto pool = DatabasePool::openInMemory(testConfiguration());
  pool->write([](Database& db) {
    db.execute("CREATE TABLE t (id TEXT PRIMARY KEY)");
    db.execute("INSERT INTO t VALUES ('a')");
    try {
      db.execute("INSERT INTO t VALUES (?)", {"a"});
      FAIL();
    } catch (const DatabaseError& error) {
      EXPECT_EQ(error.description(), "UNIQUE constraint failed: t.id");
      EXPECT_TRUE(error.isConstraintViolation());
      EXPECT_EQ(error.kind, DatabaseError::Kind::sqlite);
    }
    try {
      db.execute("SELEKT 1");
      FAIL();
    } catch (const DatabaseError& error) {
      EXPECT_EQ(error.description(), "near \"SELEKT\": syntax error");
    }
    EXPECT_THROW(db.execute("SELECT ?", {}), DatabaseError);  // argument count
    // The cached statement still works after a failure.
    EXPECT_THROW(db.execute("INSERT INTO t VALUES (?)", {"a"}), DatabaseError);
    db.execute("INSERT INTO t VALUES (?)", {"b"});
    EXPECT_EQ(db.fetchValue<int>("SELECT count(*) FROM t"), 2);
  });
}

// Searches of ever new shapes once grew a long-running server without bound.
// Statements running while others are prepared stay usable.
TEST(Database, TheStatementCacheStaysBoundedAndKeepsRunningStatements) {
  auto pool = DatabasePool::openInMemory(testConfiguration());
  pool->write([](Database& db) {
    db.execute("CREATE TABLE t (n INTEGER)");
    for (int n = 0; n < 3; ++n) db.execute("INSERT INTO t VALUES (?)", {n});
    std::vector<std::int64_t> sums;
    db.forEach("SELECT n FROM t ORDER BY n", {}, [&](const Row& row) {
      // Each outer row prepares far more distinct statements than the cache holds.
      std::int64_t sum = 0;
      for (int shape = 0; shape < 3 * int(Database::statementCacheCapacity); ++shape) {
        sum += *db.fetchValue<std::int64_t>("SELECT ? + " + std::to_string(shape), {row.get<std::int64_t>(0)});
        EXPECT_LE(db.cachedStatementCount(), Database::statementCacheCapacity);
      }
      sums.push_back(sum);
    });
    const std::int64_t shapes = 3 * std::int64_t(Database::statementCacheCapacity);
    const std::int64_t base = shapes * (shapes - 1) / 2;
    EXPECT_EQ(sums, (std::vector<std::int64_t>{base, base + shapes, base + 2 * shapes}));
  });
}

TEST(DatabasePool, AFailedWriteRollsBackEverything) {
  auto pool = DatabasePool::openInMemory(testConfiguration());
  pool->write([](Database& db) { db.execute("CREATE TABLE t (a INTEGER)"); });
  EXPECT_THROW(pool->write([](Database& db) {
    db.execute("INSERT INTO t VALUES (1)");
    throw std::runtime_error("body failed");
  }),
               std::runtime_error);
  EXPECT_EQ(pool->read([](Database& db) { return db.fetchValue<int>("SELECT count(*) FROM t"); }), 0);
  // The writer is usable again.
  pool->write([](Database& db) { db.execute("INSERT INTO t VALUES (2)"); });
  EXPECT_EQ(pool->read([](Database& db) { return db.fetchValue<int>("SELECT count(*) FROM t"); }), 1);
}

TEST(DatabasePool, AWriteInsideAWriteIsRefused) {
  auto pool = DatabasePool::openInMemory(testConfiguration());
  pool->write([&](Database&) {
    (void)testing::expectError<DatabaseError>([&] { pool->write([](Database&) {}); }, DatabaseError::Kind::misuse);
  });
}

TEST(DatabasePool, ReadersSeeTheLastCommittedStateWhileAWriteRuns) {
  TemporaryDirectory folder;
  auto pool = DatabasePool::openFile((folder / "db.sqlite").string(), testConfiguration());
  pool->write([](Database& db) { db.execute("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1)"); });
  pool->write([&](Database& db) {
    db.execute("INSERT INTO t VALUES (2)");
    // A read from inside the write runs on a reader and sees only committed rows.
    EXPECT_EQ(pool->read([](Database& r) { return r.fetchValue<int>("SELECT count(*) FROM t"); }), 1);
    std::thread other(
        [&] { EXPECT_EQ(pool->read([](Database& r) { return r.fetchValue<int>("SELECT count(*) FROM t"); }), 1); });
    other.join();
  });
  EXPECT_EQ(pool->read([](Database& r) { return r.fetchValue<int>("SELECT count(*) FROM t"); }), 2);
  // Readers are read-only.
  EXPECT_THROW(pool->read([](Database& r) { r.execute("INSERT INTO t VALUES (3)"); }), DatabaseError);
}

TEST(DatabasePool, ManyThreadsWriteAndReadConcurrently) {
  TemporaryDirectory folder;
  auto pool = DatabasePool::openFile((folder / "db.sqlite").string(), testConfiguration());
  pool->write([](Database& db) { db.execute("CREATE TABLE t (a INTEGER)"); });
  std::vector<std::thread> threads;
  std::atomic<int> readFailures{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        if (t % 2 == 0) {
          pool->write([&](Database& db) { db.execute("INSERT INTO t VALUES (?)", {i}); });
        } else {
          auto count = pool->read([](Database& db) { return db.fetchValue<int>("SELECT count(*) FROM t"); });
          if (!count || *count < 0) ++readFailures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(readFailures, 0);
  EXPECT_EQ(pool->read([](Database& db) { return db.fetchValue<int>("SELECT count(*) FROM t"); }), 100);
}

TEST(DatabasePool, AnotherProcessesLockFailsAsBusyAfterTheTimeout) {
  TemporaryDirectory folder;
  auto path = (folder / "db.sqlite").string();
  auto first = DatabasePool::openFile(path, testConfiguration());
  auto second = DatabasePool::openFile(path, testConfiguration());
  first->write([](Database& db) { db.execute("CREATE TABLE t (a INTEGER)"); });
  first->write([&](Database&) {
    try {
      second->write([](Database& db) { db.execute("INSERT INTO t VALUES (1)"); });
      FAIL();
    } catch (const DatabaseError& error) {
      EXPECT_TRUE(error.isBusy());
    }
  });
}

TEST(DatabaseMigrator, AppliesInOrderOnceAndResumesAfterAFailure) {
  auto pool = DatabasePool::openInMemory(testConfiguration());
  std::vector<std::string> ran;
  bool failSecond = true;
  DatabaseMigrator migrator;
  migrator.registerMigration("one", [&](Database& db) {
    ran.push_back("one");
    db.execute("CREATE TABLE parent (id TEXT PRIMARY KEY)");
  });
  migrator.registerMigration("two", [&](Database& db) {
    ran.push_back("two");
    db.execute("CREATE TABLE child (parentId TEXT REFERENCES parent(id))");
    if (failSecond) throw std::runtime_error("two failed");
  });
  EXPECT_THROW(migrator.migrate(*pool), std::runtime_error);
  pool->read([&](Database& db) {
    EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(db), std::vector<std::string>{"one"});
    EXPECT_FALSE(db.fetchOne("SELECT 1 FROM sqlite_schema WHERE name = 'child'").has_value());
    EXPECT_FALSE(migrator.hasCompletedMigrations(db));
    EXPECT_TRUE(db.foreignKeysEnabled());
  });
  failSecond = false;
  migrator.migrate(*pool);
  migrator.migrate(*pool);
  EXPECT_EQ(ran, (std::vector<std::string>{"one", "two", "two"}));
  pool->read([&](Database& db) {
    EXPECT_TRUE(migrator.hasCompletedMigrations(db));
    EXPECT_FALSE(migrator.hasBeenSuperseded(db));
  });
  EXPECT_THROW(migrator.registerMigration("one", [](Database&) {}), DatabaseError);
}

TEST(DatabaseMigrator, DeferredForeignKeyViolationsFailTheMigration) {
  auto pool = DatabasePool::openInMemory(testConfiguration());
  DatabaseMigrator migrator;
  migrator.registerMigration("tables", [](Database& db) {
    db.execute("CREATE TABLE parent (id TEXT PRIMARY KEY); CREATE TABLE child (p TEXT REFERENCES parent(id))");
  });
  // A body may break references while it runs, as long as it mends them.
  migrator.registerMigration(
      "mended", [](Database& db) { db.execute("INSERT INTO child VALUES ('x'); INSERT INTO parent VALUES ('x')"); });
  migrator.registerMigration("broken", [](Database& db) { db.execute("INSERT INTO child VALUES ('missing')"); });
  try {
    migrator.migrate(*pool);
    FAIL();
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.isConstraintViolation());
  }
  pool->read([](Database& db) {
    EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(db), (std::vector<std::string>{"tables", "mended"}));
    EXPECT_EQ(db.fetchValue<int>("SELECT count(*) FROM child"), 1);
  });
}

TEST(DatabaseMigrator, IgnoresIdentifiersOfANewerBuild) {
  auto pool = DatabasePool::openInMemory(testConfiguration());
  DatabaseMigrator migrator;
  migrator.registerMigration("one", [](Database& db) { db.execute("CREATE TABLE a (x)"); });
  migrator.migrate(*pool);
  pool->write([](Database& db) { db.execute("INSERT INTO ravo_migration VALUES ('future')"); });
  EXPECT_NO_THROW(migrator.migrate(*pool));
  pool->read([&](Database& db) {
    EXPECT_TRUE(migrator.hasBeenSuperseded(db));
    EXPECT_TRUE(migrator.hasCompletedMigrations(db));
  });
}

struct Item {
  std::string id;
  std::string name;
  std::optional<Date> due;
  friend bool operator==(const Item&, const Item&) = default;

  static constexpr std::string_view databaseTableName = "item";
  static constexpr std::string_view primaryKeyColumn = "id";
  static Item fromRow(const Row& row) {
    return {row.get<std::string>("id"), row.get<std::string>("name"), row.get<std::optional<Date>>("due")};
  }
  RecordColumns encode() const { return {{"id", id}, {"name", name}, {"due", due}}; }
};

TEST(Records, InsertUpdateSaveFetchAndDelete) {
  auto pool = DatabasePool::openInMemory(testConfiguration());
  pool->write([](Database& db) {
    db.execute("CREATE TABLE item (id TEXT PRIMARY KEY, name TEXT NOT NULL, due DATETIME, extra TEXT)");
    Item a{"a", "first", testing::fixedDate()};
    records::insert(db, a);
    EXPECT_THROW(records::insert(db, a), DatabaseError);
    EXPECT_EQ(records::fetchOne<Item>(db, "a"), a);
    a.name = "renamed";
    a.due.reset();
    records::update(db, a);
    EXPECT_EQ(records::fetchOne<Item>(db, "a"), a);
    (void)testing::expectError<DatabaseError>(
        [&] {
          records::update(db, Item{"zzz", "x", {}});
        },
        DatabaseError::Kind::recordNotFound);
    records::save(db, Item{"b", "second", {}});
    records::save(db, Item{"b", "second again", {}});
    EXPECT_EQ(records::fetchAll<Item>(db).size(), 2u);
    EXPECT_EQ(records::fetchAll<Item>(db, "SELECT *, 1 AS more FROM item WHERE id = ?", {"b"}).at(0).name,
              "second again");
    EXPECT_TRUE(records::exists<Item>(db, "b"));
    EXPECT_TRUE(records::deleteOne<Item>(db, "b"));
    EXPECT_FALSE(records::deleteOne<Item>(db, "b"));
    EXPECT_EQ(records::fetchOne<Item>(db, "b"), std::nullopt);
  });
}

TEST(SQLFragment, ArgumentsFollowTheirPlaceholders) {
  SQLFragment where("n.location = ?", {"notes"});
  where += SQLFragment(" AND ") +
           SQLFragment::joined({SQLFragment("a = ?", {1}), SQLFragment("b = ?", {2})}, " OR ").parenthesized();
  where.append(" AND c IN (").append(SQLFragment::placeholders({3, 4})).append(")");
  EXPECT_EQ(where.sql, "n.location = ? AND (a = ? OR b = ?) AND c IN (?, ?)");
  EXPECT_EQ(where.arguments, (StatementArguments{"notes", 1, 2, 3, 4}));
  EXPECT_EQ(SQLFragment::quotedLiteral("it's"), "'it''s'");
}

class ObservationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = DatabasePool::openFile((folder / "db.sqlite").string(), testConfiguration());
    pool->write([](Database& db) { db.execute("CREATE TABLE watched (a INTEGER); CREATE TABLE other (a INTEGER)"); });
  }
  ValueObservation<int> countOfWatched() {
    return ValueObservation<int>([this](Database& db) {
      ++fetches;
      return db.fetchValue<int>("SELECT count(*) FROM watched").value_or(-1);
    });
  }

  TemporaryDirectory folder;
  std::shared_ptr<DatabasePool> pool;
  std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
  std::atomic<int> fetches{0};
  std::vector<int> values;
};

TEST_F(ObservationTest, DeliversTheFirstValueAtOnceAndLaterValuesThroughTheExecutor) {
  auto token = countOfWatched().start(
      pool, executor, [&](int v) { values.push_back(v); }, nullptr);
  EXPECT_EQ(values, std::vector<int>{0});
  pool->write([](Database& db) { db.execute("INSERT INTO watched VALUES (1)"); });
  EXPECT_EQ(values, std::vector<int>{0});
  executor->runPending();
  EXPECT_EQ(values, (std::vector<int>{0, 1}));
}

TEST_F(ObservationTest, IgnoresCommitsToTablesItDidNotRead) {
  auto token = countOfWatched().start(
      pool, executor, [&](int v) { values.push_back(v); }, nullptr);
  int before = fetches;
  pool->write([](Database& db) { db.execute("INSERT INTO other VALUES (1)"); });
  pool->write([](Database& db) { db.execute("DELETE FROM other"); });
  EXPECT_EQ(fetches, before);
  // A delete of every row (which SQLite may do without visiting rows) is seen.
  pool->write([](Database& db) { db.execute("INSERT INTO watched VALUES (1)"); });
  pool->write([](Database& db) { db.execute("DELETE FROM watched"); });
  executor->runPending();
  EXPECT_EQ(values, (std::vector<int>{0, 1, 0}));
  // A rolled-back write changes nothing.
  before = fetches;
  EXPECT_THROW(pool->write([](Database& db) {
    db.execute("INSERT INTO watched VALUES (1)");
    throw std::runtime_error("no");
  }),
               std::runtime_error);
  EXPECT_EQ(fetches, before);
}

TEST_F(ObservationTest, RemovesDuplicatesAndStopsWhenCancelled) {
  auto token = countOfWatched().removeDuplicates().start(
      pool, executor, [&](int v) { values.push_back(v); }, nullptr);
  pool->write([](Database& db) { db.execute("UPDATE watched SET a = 1"); });  // no row: same count
  pool->write([](Database& db) { db.execute("INSERT INTO watched VALUES (1)"); });
  // A value scheduled before the cancel is dropped.
  pool->write([](Database& db) { db.execute("INSERT INTO watched VALUES (2)"); });
  executor->runPending();
  token.cancel();
  pool->write([](Database& db) { db.execute("INSERT INTO watched VALUES (3)"); });
  executor->runPending();
  EXPECT_EQ(values, (std::vector<int>{0, 1, 2}));
  token.cancel();
}

TEST_F(ObservationTest, ReportsFetchErrorsAndGoesOn) {
  std::vector<std::string> errors;
  auto token = ValueObservation<int>([](Database& db) {
                 return db.fetchValue<int>("SELECT count(*) FROM watched WHERE a = 'x' + missing").value_or(0);
               })
                   .start(
                       pool, executor, [&](int v) { values.push_back(v); },
                       [&](std::exception_ptr error) {
                         try {
                           std::rethrow_exception(error);
                         } catch (const DatabaseError& e) {
                           errors.push_back(e.description());
                         }
                       });
  EXPECT_EQ(errors, std::vector<std::string>{"no such column: missing"});
  EXPECT_TRUE(values.empty());
}

TEST_F(ObservationTest, SlowFetchesRunOffTheWriterAndMergeBursts) {
  auto fetcher = std::make_shared<SerialExecutor>();
  std::atomic<bool> releaseFetch{false};
  auto token = ValueObservation<int>([&](Database& db) {
                 ++fetches;
                 while (fetches > 1 && !releaseFetch) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 return db.fetchValue<int>("SELECT count(*) FROM watched").value_or(-1);
               })
                   .removeDuplicates()
                   .fetchingOn(fetcher)
                   .start(
                       pool, executor, [&](int v) { values.push_back(v); }, nullptr);
  // The writes return while the first re-fetch is held; the later commits
  // merge into one more fetch.
  for (int i = 0; i < 5; ++i) pool->write([](Database& db) { db.execute("INSERT INTO watched VALUES (1)"); });
  releaseFetch = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((values.empty() || values.back() != 5) && std::chrono::steady_clock::now() < deadline) {
    executor->waitForWork(std::chrono::milliseconds(50));
    executor->runPending();
  }
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.back(), 5);
  EXPECT_LE(fetches, 3);
  token.cancel();
}

TEST_F(ObservationTest, InMemoryPoolsAreObservedToo) {
  auto memory = DatabasePool::openInMemory(testConfiguration());
  memory->write([](Database& db) { db.execute("CREATE TABLE watched (a INTEGER)"); });
  auto token = countOfWatched().start(
      memory, executor, [&](int v) { values.push_back(v); }, nullptr);
  memory->write([](Database& db) { db.execute("INSERT INTO watched VALUES (1)"); });
  executor->runPending();
  EXPECT_EQ(values, (std::vector<int>{0, 1}));
}

}  // namespace
}  // namespace ravo

namespace ravo {
namespace {

// Work that holds the last reference to its executor destroys it on the
// executor's own thread; that must neither deadlock nor abort.
TEST(SerialExecutorTest, LastReferenceDroppedByItsOwnWorkIsSafe) {
  auto executor = std::make_shared<SerialExecutor>();
  auto release = std::make_shared<std::promise<void>>();
  auto finished = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  executor->execute([keep = executor, released, finished]() mutable {
    released.wait();
    keep.reset();  // the executor is destroyed here, on its own thread
    finished->set_value();
  });
  auto done = finished->get_future();
  executor.reset();
  release->set_value();
  EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace ravo
