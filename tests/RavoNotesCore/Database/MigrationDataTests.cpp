#include <gtest/gtest.h>

#include "DatabaseTestSupport.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/SchemaMigrations.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using ::ravo::testing::TemporaryDirectory;

// A library written by a build that knew only "v1", holding notes, opened by
// this build: every data step of the later migrations runs on real rows.
class MigrationDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = DatabasePool::openFile(path.string(), AppDatabase::configuration());
    auto migrator = registerMigrations();
    migrator.migrate(*pool, "v1");
    pool->write([](Database& db) {
      auto insert =
          "INSERT INTO note (id, text, title, createdAt, modifiedAt, isLocked) VALUES (?, ?, 'old title', ?, ?, ?)";
      db.execute(insert, {"null-text", nullptr, testing::fixedDate(), testing::fixedDate(), false});
      db.execute(insert, {"arger", "Ärger\nwith #log then #idea ![](Photo.PNG) and ![](photo.png)",
                          testing::fixedDate(1), testing::fixedDate(), false});
      db.execute(insert,
                 {"plan", "Plan B\n![](a.png)\n![](b.png) #ref", testing::fixedDate(2), testing::fixedDate(), false});
      db.execute(insert, {"locked", "", testing::fixedDate(3), testing::fixedDate(), true});
      db.execute("INSERT INTO note_ui_state (noteId, foldState, scrollTop) VALUES ('null-text', '[]', 12.5)");
    });
    migrator.migrate(*pool, "v2b");
    // The tags of a locked note exist only as rows (its text is sealed).
    pool->write([](Database& db) {
      db.execute(
          "INSERT INTO tag (id, pathKey, displayPath) VALUES ('t-log', 'log', 'log'), ('t-idea', 'idea', 'idea')"
          " ON CONFLICT(pathKey) DO NOTHING");
      db.execute(
          "INSERT INTO note_tag (noteId, tagId, isDirect) SELECT 'locked', id, 1 FROM tag "
          "WHERE pathKey IN ('log', 'idea')");
    });
  }

  std::vector<std::string> strings(Database& db, const std::string& sql) { return db.fetchValues<std::string>(sql); }

  TemporaryDirectory folder;
  std::filesystem::path path = folder / "library.sqlite";
};

TEST_F(MigrationDataTest, EveryDataStepRunsOnExistingNotes) {
  AppDatabase database(path);
  database.pool()->read([&](Database& db) {
    // v2: NULL text becomes '', editor state survives the rebuild.
    EXPECT_EQ(db.fetchValue<std::string>("SELECT text FROM note WHERE id = 'null-text'"), "");
    EXPECT_EQ(db.fetchValue<double>("SELECT scrollTop FROM note_ui_state WHERE noteId = 'null-text'"), 12.5);
    // v2b: titles re-derived.
    EXPECT_EQ(strings(db, "SELECT title FROM note ORDER BY id"), (std::vector<std::string>{"Ärger", "", "", "Plan B"}));
    // v4 and v5: search rows of unlocked notes only, in search form.
    EXPECT_EQ(
        strings(db, "SELECT noteId || '|' || title || '|' || attachmentNames FROM note_search_content ORDER BY noteId"),
        (std::vector<std::string>{"arger|arger|photo.png photo.png", "null-text||", "plan|plan b|a.png b.png"}));
    EXPECT_EQ(db.fetchValue<std::string>("SELECT body FROM note_search_content WHERE noteId = 'plan'"),
              "plan b\n![](a.png)\n![](b.png) #ref");
    EXPECT_EQ(db.fetchValue<int>("SELECT count(*) FROM note_fts_trigram WHERE note_fts_trigram MATCH '\"arger\"'"), 1);
    // v7: one attachment row per key and note, first written form.
    EXPECT_EQ(
        strings(db,
                "SELECT noteId || ':' || filename || ':' || filenameKey FROM attachment ORDER BY noteId, filenameKey"),
        (std::vector<std::string>{"arger:Photo.PNG:photo.png", "plan:a.png:a.png", "plan:b.png:b.png"}));
    EXPECT_EQ(db.fetchValue<std::string>("SELECT createdAt FROM attachment WHERE noteId = 'plan' LIMIT 1"),
              "2024-03-09 17:05:00.252");
    // v19: first type tag in text order, or the smallest key of a locked note.
    EXPECT_EQ(strings(db, "SELECT id || ':' || COALESCE(noteType, '-') FROM note ORDER BY id"),
              (std::vector<std::string>{"arger:log", "locked:idea", "null-text:-", "plan:reference"}));
    EXPECT_FALSE(db.fetchOne("PRAGMA foreign_key_check").has_value());
    EXPECT_TRUE(AppDatabase::schemaMatchesThisBuild(db));
  });
}

}  // namespace
}  // namespace ravo

namespace ravo {
namespace {

TEST(SyncMigrationData, MarkingBindingAndAttemptChainsOnExistingRows) {
  ::ravo::testing::TemporaryDirectory folder;
  auto pool = DatabasePool::openFile((folder / "library.sqlite").string(), AppDatabase::configuration());
  auto migrator = registerMigrations();
  migrator.migrate(*pool, "v12-sync-import-cleanup");
  auto insertNote = "INSERT INTO note (id, createdAt, modifiedAt) VALUES (?, ?, ?)";
  pool->write([&](Database& db) {
    db.execute("UPDATE sync_control SET enabled = 1, accountId = 'acct' WHERE id = 1");
    db.execute(insertNote, {"n1", testing::fixedDate(), testing::fixedDate()});
    db.execute("UPDATE sync_control SET applying = 1 WHERE id = 1");
    db.execute(insertNote, {"n2", testing::fixedDate(), testing::fixedDate()});
    db.execute("UPDATE sync_control SET applying = 0 WHERE id = 1");
  });
  migrator.migrate(*pool, "v16-cloudkit-native");
  pool->write([](Database& db) {
    db.execute(
        "INSERT INTO ck_inflight (entityType, entityId, localId, generation, attemptId, inc, sealed, "
        "generationOfAccount, preparedAt) VALUES ('note', 'e', 'n1', 1, 'A', 'i', x'00', 1, '2024-01-01 "
        "00:00:00.000')");
    db.execute(
        "INSERT INTO ck_record (entityType, entityId, systemFields, ancestor, ver, inc) "
        "VALUES ('note', 'e', x'00', x'00', 1, 'i')");
  });
  migrator.migrate(*pool);
  pool->read([](Database& db) {
    // v13 marked every note once more: n1 was marked at insert, n2 was not.
    EXPECT_EQ(db.fetchValues<std::string>("SELECT localId || ':' || generation || ':' || tombstone FROM sync_dirty "
                                          "WHERE entityType = 'note' ORDER BY localId"),
              (std::vector<std::string>{"n1:2:0", "n2:1:0"}));
    EXPECT_EQ(db.fetchValue<std::string>("SELECT backend FROM sync_control"), "cloudflare");
    EXPECT_EQ(db.fetchValue<std::string>("SELECT sids FROM ck_inflight"), "[\"A\"]");
    EXPECT_EQ(db.fetchValue<std::string>("SELECT sids FROM ck_record"), "[]");
    EXPECT_EQ(db.fetchValue<int>("SELECT switchedOn FROM ck_state"), 0);
    EXPECT_EQ(db.fetchValue<int>("SELECT count(*) FROM sqlite_schema WHERE type = 'trigger' AND name LIKE 'sync%' "
                                 "AND sql LIKE '%accountId IS NOT NULL AND applying = 0%'"),
              22);
  });
  // With the account gate, staging marks attachments while uploading is off.
  pool->write([](Database& db) {
    db.execute("UPDATE sync_control SET enabled = 0 WHERE id = 1");
    db.execute("DELETE FROM sync_dirty");
    db.execute(
        "INSERT INTO attachment (id, noteId, filename, filenameKey, createdAt, updatedAt) "
        "VALUES ('a1', 'n1', 'x.png', 'x.png', '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000')");
    db.execute("DELETE FROM sync_dirty");
    db.execute(
        "INSERT INTO staging_batch (id, noteId, replacing, filenames, createdAt) "
        "VALUES ('b', 'n1', 0, '[]', '2024-01-01 00:00:00.000')");
    EXPECT_EQ(db.fetchValues<std::string>("SELECT entityType || ':' || localId FROM sync_dirty"),
              std::vector<std::string>{"attachment:a1"});
    db.execute("DELETE FROM attachment WHERE id = 'a1'");
    EXPECT_EQ(db.fetchValues<std::string>("SELECT entityType || ':' || localId || ':' || tombstone FROM sync_dirty "
                                          "ORDER BY entityType"),
              (std::vector<std::string>{"attachment:a1:1", "note:n1:0"}));
  });
}

}  // namespace
}  // namespace ravo

namespace ravo {
namespace {

// Older builds numbered search rows on their own; after the move every row
// has its note's rowid and both indexes find each note by it.
TEST(SearchRowIDMigration, SearchRowsTakeTheirNotesRowIDsAndStayFound) {
  TemporaryDirectory folder;
  const auto path = folder / "library.sqlite";
  {
    auto pool = DatabasePool::openFile(path.string(), AppDatabase::configuration());
    registerMigrations().migrate(*pool, "v22-list-order");
    pool->write([](Database& db) {
      const std::vector<std::pair<std::string, std::string>> notes = {
          {"a", "alpha garden"}, {"b", "bravo harbor"}, {"c", "charlie garden harbor"}, {"d", "delta"}};
      for (const auto& [id, body] : notes) {
        db.execute("INSERT INTO note (id, text, title, createdAt, modifiedAt) VALUES (?, ?, ?, ?, ?)",
                   {id, body, body, testing::fixedDate(), testing::fixedDate()});
      }
      // Search rows in another order than the notes, one of them far away,
      // and a note without one; the old triggers keep the indexes in step.
      for (const char* id : {"c", "a", "b"}) {
        db.execute("INSERT INTO note_search_content (noteId, title, body) SELECT id, text, text FROM note WHERE id = ?",
                   {std::string(id)});
      }
      db.execute("UPDATE note_search_content SET rowid = 1000 WHERE noteId = 'b'");
    });
  }
  AppDatabase database(path);
  database.pool()->read([](Database& db) {
    EXPECT_EQ(db.fetchValue<std::int64_t>(
                  "SELECT count(*) FROM note_search_content c JOIN note n ON n.id = c.noteId WHERE c.rowid = n.rowid"),
              3);
    auto found = [&](const std::string& table, const std::string& match) {
      return db.fetchValues<std::string>("SELECT n.id FROM note n WHERE n.rowid IN (SELECT rowid FROM " + table +
                                             " WHERE " + table + " MATCH ?) ORDER BY n.id",
                                         {match});
    };
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"garden", {"a", "c"}}, {"harbor", {"b", "c"}}, {"delta", {}}, {"alpha", {"a"}}};
    for (const auto& [word, ids] : cases) {
      SCOPED_TRACE(word);
      EXPECT_EQ(found("note_fts", word), ids);
      EXPECT_EQ(found("note_fts_trigram", word), ids);
    }
    EXPECT_TRUE(AppDatabase::schemaMatchesThisBuild(db));
  });
  database.pool()->write([](Database& db) {
    db.execute("INSERT INTO note_fts(note_fts, rank) VALUES ('integrity-check', 1)");
    db.execute("INSERT INTO note_fts_trigram(note_fts_trigram, rank) VALUES ('integrity-check', 1)");
  });
}

}  // namespace
}  // namespace ravo
