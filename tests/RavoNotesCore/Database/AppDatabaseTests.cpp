#include <gtest/gtest.h>

#include <cstdlib>

#include "DatabaseTestSupport.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Database/NoteSnapshots.h"
#include "RavoNotesCore/Database/SchemaMigrations.h"
#include "RavoNotesCore/Support/Log.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using ::ravo::testing::TemporaryDirectory;
using testing::fixedDate;

const std::vector<std::string> allIdentifiers = {
    "v1",
    "v2",
    "v2b",
    "v3",
    "v4",
    "v5",
    "v6",
    "v7",
    "v7-privacy",
    "v8-sync",
    "v9-sync-content",
    "v10-backup",
    "v11-sync-receipts",
    "v12-sync-import-cleanup",
    "v13-sync-attachment-purge",
    "v14-sync-capture-before-upload",
    "v15-focus",
    "v16-cloudkit-native",
    "v17-cloudkit-attempt-chain",
    "v18-cloudkit-key-bundle-cache",
    "v19-note-type",
    "v20-watch-capture",
    "v21-link-preview",
    "v22-list-order",
    "v23-search-rowids",
};

Note sampleNote(const std::string& id, const std::string& text = "") {
  Note note;
  note.id = id;
  note.text = text;
  note.createdAt = fixedDate();
  note.modifiedAt = fixedDate(1000);
  return note;
}

// Builds a library file that stops after the given migration, as an older
// build would have left it.
void makeOlderLibrary(const std::filesystem::path& path, const std::string& lastMigration) {
  auto pool = DatabasePool::openFile(path.string(), AppDatabase::configuration());
  registerMigrations().migrate(*pool, lastMigration);
}

class LogCapture {
 public:
  LogCapture() {
    log::setSink([this](log::Level level, std::string_view category, std::string_view message) {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::string(log::levelName(level)) + " [" + std::string(category) + "] " + std::string(message));
    });
  }
  ~LogCapture() { log::setSink(nullptr); }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST(LibrarySchema, NewLibraryHasTheWholeSchemaOfAllMigrations) {
  TemporaryDirectory folder;
  AppDatabase database(folder / "library.sqlite");
  std::string dump = database.pool()->read([](Database& db) { return testing::schemaDump(db); });
  if (std::getenv("RAVO_WRITE_GOLDEN")) {
    ::ravo::testing::writeText(std::filesystem::path(__FILE__).parent_path() / "golden/schema.sql", dump);
  }
  EXPECT_EQ(dump, testing::goldenText("schema.sql"));

  auto applied = database.pool()->read([](Database& db) { return DatabaseMigrator::appliedIdentifiers(db); });
  EXPECT_EQ(applied, allIdentifiers);
  EXPECT_EQ(registerMigrations().identifiers(), allIdentifiers);
}

TEST(LibrarySchema, InMemoryAndFileLibrariesHaveTheSameSchema) {
  TemporaryDirectory folder;
  AppDatabase file(folder / "library.sqlite");
  auto memory = AppDatabase::inMemory();
  auto fileDump = file.pool()->read([](Database& db) { return testing::schemaDump(db); });
  auto memoryDump = memory.pool()->read([](Database& db) { return testing::schemaDump(db); });
  EXPECT_EQ(fileDump, memoryDump);
}

TEST(LibrarySchema, ForeignKeyAndIntegrityChecksAreClean) {
  TemporaryDirectory folder;
  AppDatabase database(folder / "library.sqlite");
  database.pool()->read([](Database& db) {
    EXPECT_FALSE(db.fetchOne("PRAGMA foreign_key_check").has_value());
    EXPECT_EQ(db.fetchValue<std::string>("PRAGMA integrity_check"), "ok");
  });
}

TEST(LibrarySchema, FullTextTablesUseTheirTokenizersAndFollowTheSearchRows) {
  auto database = AppDatabase::inMemory();
  database.pool()->write([](Database& db) {
    records::insert(db, sampleNote("n1"));
    db.execute("INSERT INTO note_search_content (noteId, title, body) VALUES ('n1', 'cafe', 'rock and roll')");
    // Word tokenizer with prefix indexes; trigram tokenizer for substrings.
    EXPECT_EQ(db.fetchValue<int>("SELECT count(*) FROM note_fts WHERE note_fts MATCH 'ro*'"), 1);
    EXPECT_EQ(db.fetchValue<int>("SELECT count(*) FROM note_fts WHERE note_fts MATCH 'roll'"), 1);
    EXPECT_EQ(db.fetchValue<int>(R"(SELECT count(*) FROM note_fts_trigram WHERE note_fts_trigram MATCH '"k an"')"), 1);
    EXPECT_EQ(db.fetchValue<int>("SELECT count(*) FROM note_fts WHERE note_fts MATCH 'café'"), 1);
    db.execute("UPDATE note_search_content SET body = 'jazz' WHERE noteId = 'n1'");
    EXPECT_EQ(db.fetchValue<int>("SELECT count(*) FROM note_fts WHERE note_fts MATCH 'roll'"), 0);
    EXPECT_EQ(db.fetchValue<int>("SELECT count(*) FROM note_fts_trigram WHERE note_fts_trigram MATCH 'jazz'"), 1);
    db.execute("DELETE FROM note WHERE id = 'n1'");
    EXPECT_EQ(db.fetchValue<int>("SELECT count(*) FROM note_search_content"), 0);
    EXPECT_EQ(db.fetchValue<int>("SELECT count(*) FROM note_fts_trigram WHERE note_fts_trigram MATCH 'jazz'"), 0);
    EXPECT_EQ(db.fetchValue<int>("SELECT count(*) FROM note_fts WHERE note_fts MATCH 'cafe'"), 0);
    db.execute("INSERT INTO note_fts(note_fts) VALUES ('integrity-check')");
    db.execute("INSERT INTO note_fts_trigram(note_fts_trigram) VALUES ('integrity-check')");
    EXPECT_EQ(db.fetchValue<int>("SELECT v FROM note_fts_config WHERE k = 'secure-delete'"), 1);
    EXPECT_EQ(db.fetchValue<int>("SELECT v FROM note_fts_trigram_config WHERE k = 'secure-delete'"), 1);
  });
}

TEST(LibrarySchema, ConstraintsOfFocusTablesHold) {
  auto database = AppDatabase::inMemory();
  database.pool()->write([](Database& db) {
    records::insert(db, sampleNote("n1"));
    auto ping =
        "INSERT INTO note_ping (id, noteId, anchorLine, anchorHash, fireAt, createdAt) VALUES (?, 'n1', ?, ?, ?, ?)";
    db.execute(ping, {"p1", 3, "abc", fixedDate(), fixedDate()});
    EXPECT_THROW(db.execute(ping, {"p2", 3, "abc", fixedDate(), fixedDate()}), DatabaseError);    // same anchor
    EXPECT_THROW(db.execute(ping, {"p3", 4, nullptr, fixedDate(), fixedDate()}), DatabaseError);  // line, no hash
    db.execute(ping, {"p4", nullptr, nullptr, fixedDate(), fixedDate()});
    EXPECT_THROW(db.execute(ping, {"p5", nullptr, nullptr, fixedDate(), fixedDate()}), DatabaseError);

    auto snapshot = "INSERT INTO note_snapshot (id, noteId, takenAt, text, sealedText) VALUES (?, 'n1', ?, ?, ?)";
    EXPECT_THROW(db.execute(snapshot, {"s1", fixedDate(), "a", Blob{1}}), DatabaseError);
    EXPECT_THROW(db.execute(snapshot, {"s2", fixedDate(), nullptr, nullptr}), DatabaseError);
    db.execute(snapshot, {"s3", fixedDate(), "a", nullptr});
    EXPECT_THROW(db.execute("UPDATE note SET captureSource = 'fax'"), DatabaseError);
    db.execute("UPDATE note SET captureSource = 'mcp'");
  });
}

TEST(LibrarySchema, SyncTriggersMarkOnlyWithAnAccountAndNoApplyRunning) {
  auto database = AppDatabase::inMemory();
  database.pool()->write([](Database& db) {
    auto marks = [&] {
      return db.fetchAll(
          "SELECT entityType, localId, generation, tombstone FROM sync_dirty ORDER BY entityType, localId");
    };
    records::insert(db, sampleNote("n0"));
    EXPECT_TRUE(marks().empty());

    db.execute("UPDATE sync_control SET accountId = 'acct' WHERE id = 1");
    EXPECT_EQ(db.fetchValue<std::string>("SELECT backend FROM sync_control"), "cloudflare");
    records::insert(db, sampleNote("n1"));
    db.execute("UPDATE note SET text = 'a' WHERE id = 'n1'");
    db.execute("UPDATE note SET text = 'b' WHERE id = 'n1'");
    db.execute("UPDATE note SET revision = 9 WHERE id = 'n1'");  // not a synced column
    auto rows = marks();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].get<std::string>(1), "n1");
    EXPECT_EQ(rows[0].get<int>(2), 3);
    db.execute("DELETE FROM note WHERE id = 'n1'");
    rows = marks();
    EXPECT_EQ(rows[0].get<int>(2), 4);
    EXPECT_EQ(rows[0].get<int>(3), 1);

    db.execute("INSERT INTO setting (key, value) VALUES ('hideMarkdown', 'true'), ('other', '1')");
    db.execute("INSERT INTO external_ref (source, externalId) VALUES ('bear', 'x1')");
    auto keys = db.fetchValues<std::string>("SELECT localId FROM sync_dirty ORDER BY localId");
    EXPECT_EQ(keys, (std::vector<std::string>{"[\"bear\",\"x1\"]", "hideMarkdown", "n1"}));

    db.execute("UPDATE sync_control SET applying = 1 WHERE id = 1");
    records::insert(db, sampleNote("n2"));
    EXPECT_FALSE(db.fetchOne("SELECT 1 FROM sync_dirty WHERE localId = 'n2'").has_value());
  });
}

TEST(LibrarySchema, BackendBindingKeepsCloudKit) {
  auto database = AppDatabase::inMemory();
  database.pool()->write([](Database& db) {
    db.execute("UPDATE sync_control SET backend = 'cloudkit', accountId = 'a' WHERE id = 1");
    EXPECT_EQ(db.fetchValue<std::string>("SELECT backend FROM sync_control"), "cloudkit");
  });
}

TEST(LibrarySchema, LockingANoteForgetsItsLinkPreviews) {
  auto database = AppDatabase::inMemory();
  database.pool()->write([](Database& db) {
    records::insert(db, sampleNote("n1", "see https://e.org/a_(b) and https://x.org"));
    auto preview = "INSERT INTO link_preview (url, fetched_at, status) VALUES (?, ?, 'ok')";
    for (auto url : {"https://e.org/a_%28b%29", "https://x.org", "https://other.org"}) {
      db.execute(preview, {url, fixedDate()});
    }
    db.execute("UPDATE note SET isLocked = 1, text = '' WHERE id = 'n1'");
    EXPECT_EQ(db.fetchValues<std::string>("SELECT url FROM link_preview"),
              std::vector<std::string>{"https://other.org"});
    db.execute(preview, {"https://x.org", fixedDate()});
    db.execute("UPDATE note SET isLocked = 0 WHERE id = 'n1'");
    EXPECT_EQ(db.fetchValue<int>("SELECT count(*) FROM link_preview"), 2);
  });
}

TEST(LibraryOpen, EveryConnectionHasTheLibrarySettings) {
  TemporaryDirectory folder;
  AppDatabase database(folder / "library.sqlite");
  auto check = [](Database& db) {
    EXPECT_EQ(db.fetchValue<int>("PRAGMA secure_delete"), 1);
    EXPECT_EQ(db.fetchValue<int>("PRAGMA foreign_keys"), 1);
    EXPECT_EQ(db.fetchValue<std::string>("PRAGMA journal_mode"), "wal");
  };
  database.pool()->read(check);
  database.pool()->write([&](Database& db) {
    check(db);
    EXPECT_EQ(db.fetchValue<int>("PRAGMA synchronous"), 2);  // FULL
  });
  auto memory = AppDatabase::inMemory();
  memory.pool()->read([](Database& db) {
    EXPECT_EQ(db.fetchValue<int>("PRAGMA secure_delete"), 1);
    EXPECT_EQ(db.fetchValue<int>("PRAGMA foreign_keys"), 1);
  });
}

TEST(LibraryOpen, OpenExistingRefusesAMissingLibrary) {
  TemporaryDirectory folder;
  auto path = folder / "library.sqlite";
  try {
    (void)AppDatabase::openExisting(path);
    FAIL() << "opened a missing library";
  } catch (const LibraryOpenError& error) {
    EXPECT_EQ(error, LibraryOpenError::missing(path.string()));
    EXPECT_EQ(error.description(), "No Ravo Notes library found at " + path.string() + ".");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(LibraryOpen, OlderLibraryNeedsMigrationUntilTheApplicationOpensIt) {
  TemporaryDirectory folder;
  auto path = folder / "library.sqlite";
  makeOlderLibrary(path, "v19-note-type");
  try {
    (void)AppDatabase::openExisting(path);
    FAIL() << "opened an older library";
  } catch (const LibraryOpenError& error) {
    EXPECT_EQ(error.kind, LibraryOpenError::Kind::needsMigration);
    EXPECT_EQ(error.description(), "The library needs to be updated. Open Ravo Notes once, then try again.");
  }
  { AppDatabase migrated(path); }
  auto opened = AppDatabase::openExisting(path);
  EXPECT_TRUE(opened.pool()->read([](Database& db) { return AppDatabase::schemaMatchesThisBuild(db); }));
}

// A read-only open reads in place beside a running application: it sees what
// the application committed, refuses every write, and applies the same
// checks as a full open.
TEST(LibraryOpen, ReadOnlyOpenReadsCommittedNotesRefusesWritesAndChecksTheSchema) {
  TemporaryDirectory folder;
  const auto path = folder / "library.sqlite";
  AppDatabase application(path);
  application.pool()->write([](Database& db) {
    db.execute("INSERT INTO note (id, text, createdAt, modifiedAt) VALUES ('n1', 'first', ?, ?)",
               {fixedDate(), fixedDate()});
  });
  auto reading = AppDatabase::openExistingReadOnly(path);
  EXPECT_TRUE(reading.pool()->isReadOnly());
  EXPECT_EQ(reading.pool()->read([](Database& db) { return db.fetchValue<std::string>("SELECT text FROM note"); }),
            "first");
  application.pool()->write([](Database& db) { db.execute("UPDATE note SET text = 'second'"); });
  EXPECT_EQ(reading.pool()->read([](Database& db) { return db.fetchValue<std::string>("SELECT text FROM note"); }),
            "second");
  try {
    reading.pool()->write([](Database& db) { db.execute("DELETE FROM note"); });
    FAIL() << "wrote through a read-only open";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.isReadOnly());
  }
  EXPECT_EQ(
      application.pool()->read([](Database& db) { return db.fetchValue<std::int64_t>("SELECT count(*) FROM note"); }),
      1);

  const auto missing = folder / "missing.sqlite";
  EXPECT_THROW((void)AppDatabase::openExistingReadOnly(missing), LibraryOpenError);
  EXPECT_FALSE(std::filesystem::exists(missing));
  const auto older = folder / "older.sqlite";
  makeOlderLibrary(older, "v19-note-type");
  try {
    (void)AppDatabase::openExistingReadOnly(older);
    FAIL() << "opened an older library";
  } catch (const LibraryOpenError& error) {
    EXPECT_EQ(error.kind, LibraryOpenError::Kind::needsMigration);
  }
}

TEST(LibraryOpen, NewerLibraryIsRefusedByOpenExistingButOpensForTheApplication) {
  TemporaryDirectory folder;
  auto path = folder / "library.sqlite";
  { AppDatabase database(path); }
  {
    auto pool = DatabasePool::openFile(path.string(), AppDatabase::configuration());
    pool->write([](Database& db) { db.execute("INSERT INTO ravo_migration (identifier) VALUES ('v99-future')"); });
    EXPECT_FALSE(pool->read([](Database& db) { return AppDatabase::schemaMatchesThisBuild(db); }));
  }
  try {
    (void)AppDatabase::openExisting(path);
    FAIL() << "opened a newer library";
  } catch (const LibraryOpenError& error) {
    EXPECT_EQ(error.kind, LibraryOpenError::Kind::newerThanThisBuild);
    EXPECT_EQ(error.description(),
              "The library was written by a newer version of Ravo Notes. Update Ravo Notes and try again.");
  }
  EXPECT_NO_THROW(AppDatabase database(path));
}

TEST(LibraryOpen, NewerAndLackingLibraryCountsAsNewer) {
  TemporaryDirectory folder;
  auto path = folder / "library.sqlite";
  makeOlderLibrary(path, "v10-backup");
  {
    auto pool = DatabasePool::openFile(path.string(), AppDatabase::configuration());
    pool->write([](Database& db) { db.execute("INSERT INTO ravo_migration (identifier) VALUES ('v99-future')"); });
  }
  (void)testing::expectError<LibraryOpenError>([&] { (void)AppDatabase::openExisting(path); },
                                               LibraryOpenError::Kind::newerThanThisBuild);
}

TEST(LibraryOpen, InterruptedMigrationResumesOnTheNextOpen) {
  TemporaryDirectory folder;
  auto path = folder / "library.sqlite";
  makeOlderLibrary(path, "v7-privacy");
  {
    // A stray table makes "v8-sync" fail half-way.
    auto pool = DatabasePool::openFile(path.string(), AppDatabase::configuration());
    pool->write([](Database& db) { db.execute("CREATE TABLE sync_cursor (x)"); });
  }
  EXPECT_THROW(AppDatabase database(path), DatabaseError);
  {
    auto pool = DatabasePool::openFile(path.string(), AppDatabase::configuration());
    pool->write([](Database& db) {
      auto applied = DatabaseMigrator::appliedIdentifiers(db);
      EXPECT_EQ(applied.back(), "v7-privacy");
      // Nothing of the failed migration stayed.
      EXPECT_FALSE(db.fetchOne("SELECT 1 FROM sqlite_schema WHERE name = 'sync_control'").has_value());
      EXPECT_EQ(db.fetchValue<int>("PRAGMA foreign_keys"), 1);
      db.execute("DROP TABLE sync_cursor");
    });
  }
  AppDatabase database(path);
  EXPECT_TRUE(database.pool()->read([](Database& db) { return AppDatabase::schemaMatchesThisBuild(db); }));
}

TEST(LibraryOpen, AFileThatIsNotADatabaseFailsWithSQLitesMessage) {
  TemporaryDirectory folder;
  auto path = folder / "library.sqlite";
  ::ravo::testing::writeText(path, std::string(4096, 'x'));
  try {
    AppDatabase database(path);
    FAIL();
  } catch (const DatabaseError& error) {
    EXPECT_EQ(error.description(), "file is not a database");
  }
  EXPECT_THROW((void)AppDatabase::openExisting(path), DatabaseError);
}

TEST(LibraryOpen, SnapshotHistoryIsRepairedOnOpen) {
  TemporaryDirectory folder;
  auto path = folder / "library.sqlite";
  {
    AppDatabase database(path);
    database.pool()->write([](Database& db) {
      auto locked = sampleNote("locked");
      locked.isLocked = true;
      records::insert(db, locked);
      records::insert(db, sampleNote("open"));
      auto snapshot = "INSERT INTO note_snapshot (id, noteId, takenAt, text, sealedText) VALUES (?, ?, ?, ?, ?)";
      db.execute(snapshot, {"1", "locked", fixedDate(), "secret", nullptr});
      db.execute(snapshot, {"2", "locked", fixedDate(), "secret 2", nullptr});
      db.execute(snapshot, {"3", "locked", fixedDate(), nullptr, Blob{1, 2}});
      db.execute(snapshot, {"4", "open", fixedDate(), nullptr, Blob{3}});
      db.execute(snapshot, {"5", "open", fixedDate(), "plain", nullptr});
    });
  }
  LogCapture capture;
  AppDatabase database(path);
  auto ids = database.pool()->read(
      [](Database& db) { return db.fetchValues<std::string>("SELECT id FROM note_snapshot ORDER BY id"); });
  EXPECT_EQ(ids, (std::vector<std::string>{"3", "5"}));
  auto lines = capture.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "error [store] note locked: 2 plaintext snapshot(s) of a locked note removed"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "error [store] note open: 1 sealed snapshot(s) of an unlocked note removed"),
            lines.end());
}

TEST(LibraryOpen, AFailingSnapshotRepairDoesNotPreventTheOpen) {
  TemporaryDirectory folder;
  auto path = folder / "library.sqlite";
  {
    AppDatabase database(path);
    database.pool()->write([](Database& db) { db.execute("DROP TABLE note_snapshot"); });
  }
  LogCapture capture;
  EXPECT_NO_THROW(AppDatabase database(path));
  auto lines = capture.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "error [store] snapshot history repair failed"), lines.end());
}

}  // namespace
}  // namespace ravo
