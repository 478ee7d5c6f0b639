#include <gtest/gtest.h>

#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "RavoNotesCore/Text/TextKeys.h"
#include "StoreFixture.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using testing::dateAt;
using testing::StoreTest;

TEST(NoteStoreStaticTest, MillisecondDateRoundsHalfAwayFromZero) {
  using std::chrono::microseconds;
  struct Case {
    std::int64_t micros;
    std::int64_t expectedMillis;
  };
  const Case cases[] = {{2500, 3}, {2400, 2}, {-2500, -3}, {-2400, -2}, {1'250'000, 1250}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.micros);
    Date input(std::chrono::duration_cast<Date::duration>(microseconds(c.micros)));
    EXPECT_EQ(millisecondDate(input), dateAt(c.expectedMillis));
  }
}

TEST_F(StoreTest, CreateNormalizesLineEndingsAndDerivesTheTitle) {
  Note note = make("Groceries\r\nmilk\rbread #home");
  EXPECT_EQ(note.text, "Groceries\nmilk\nbread #home");
  EXPECT_EQ(note.title, "Groceries");
  EXPECT_EQ(note.revision, 1);
  EXPECT_EQ(note.location, NoteLocation::notes);
  EXPECT_EQ(note.createdAt, dateAt(1'700'000'000'000));
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note_tag WHERE noteId = ?", {note.id}), 1);
  EXPECT_FALSE(database_.pool()->read([&](Database& db) {
    return db.fetchValue<std::string>("SELECT captureSource FROM note WHERE id = ?", {note.id});
  }));
}

TEST_F(StoreTest, CreateStoresTheCaptureSource) {
  Note note = store_.create("Shared", dateAt(5), CaptureSource::mcp);
  EXPECT_EQ(scalar<std::string>("SELECT captureSource FROM note WHERE id = ?", {note.id}), "mcp");
}

TEST_F(StoreTest, UpdateTextIsRevisionChecked) {
  Note note = make("Title\nbody");
  Note updated = store_.updateText(note.id, "Title\nnew body", 1, dateAt(1'700'000'001'000));
  EXPECT_EQ(updated.revision, 2);
  EXPECT_EQ(updated.modifiedAt, dateAt(1'700'000'001'000));

  EXPECT_EQ(testing::expectError<StoreError>(
                [&] { store_.updateText(note.id, "Title\nstale", 1, dateAt(1'700'000'002'000)); }),
            StoreError::revisionConflict(2));
  EXPECT_EQ(store_.note(note.id)->text, "Title\nnew body");
  EXPECT_EQ(store_.revision(note.id), 2);
}

TEST_F(StoreTest, UpdateTextPreservingModifiedDateStillBumpsTheRevision) {
  Note note = make("Title\nbody", 1000);
  Note updated = store_.updateText(note.id, "Other\nbody", 1, dateAt(9000), true);
  EXPECT_EQ(updated.modifiedAt, dateAt(1000));
  EXPECT_EQ(updated.revision, 2);
  EXPECT_EQ(updated.title, "Other");
}

TEST_F(StoreTest, UpdateTextChecksInTheDocumentedOrder) {
  Note note = make("Locked one");
  database_.pool()->write([&](Database& db) { db.execute("UPDATE note SET isLocked = 1 WHERE id = ?", {note.id}); });
  EXPECT_THROW(
      {
        try {
          store_.updateText(note.id, "x", 99, dateAt(1));
        } catch (const StoreError& error) {
          EXPECT_EQ(error, StoreError::noteLocked(note.id));
          throw;
        }
      },
      StoreError);
  EXPECT_THROW(store_.updateText("missing", "x", 1, dateAt(1)), StoreError);

  Note other = make("Pending");
  database_.pool()->write([&](Database& db) {
    db.execute("INSERT INTO privacy_transition (noteId, targetLocked, filenames) VALUES (?, 1, '[]')", {other.id});
  });
  (void)testing::expectError<NotePrivacyError>([&] { store_.updateText(other.id, "x", 1, dateAt(1)); },
                                               NotePrivacyError::Kind::cleanupPending);
}

TEST_F(StoreTest, GuardThrowingBeforeCommitLeavesNoRow) {
  struct Refused {};
  NoteStore guarded = store_.guarded([](Database&, WriteStage stage) {
    if (stage == WriteStage::beforeCommit) throw Refused{};
  });
  EXPECT_THROW(guarded.create("Never stored", dateAt(1)), Refused);
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note"), 0);
}

TEST_F(StoreTest, GuardsRunInOrderAtEachStage) {
  std::vector<std::string> calls;
  auto record = [&](std::string name) {
    return [&calls, name](Database&, WriteStage stage) {
      calls.push_back(name + (stage == WriteStage::begin ? ":begin" : ":commit"));
    };
  };
  NoteStore guarded = store_.guarded(record("first")).guarded(record("second"));
  guarded.create("Hello", dateAt(1));
  EXPECT_EQ(calls, (std::vector<std::string>{"first:begin", "second:begin", "first:commit", "second:commit"}));
  calls.clear();
  store_.create("Unguarded", dateAt(2));
  EXPECT_TRUE(calls.empty());
}

TEST_F(StoreTest, AllNotesListsOneLocationNewestFirst) {
  Note a = make("A", 1000);
  Note b = make("B", 3000);
  Note c = make("C", 2000);
  store_.trash({a.id, b.id}, dateAt(5000));
  auto trashed = store_.allNotes(NoteLocation::trash);
  ASSERT_EQ(trashed.size(), 2u);
  EXPECT_EQ(trashed[0].id, b.id);
  EXPECT_EQ(trashed[1].id, a.id);
  EXPECT_EQ(store_.allNotes(NoteLocation::notes).front().id, c.id);
}

}  // namespace
}  // namespace ravo

namespace ravo {
namespace {

TEST(TitleLookupTest, KeysCollapseWhitespaceFirst) {
  EXPECT_TRUE(TitleKey::lookupKeys("   ").empty());
  EXPECT_EQ(TitleKey::lookupKeys("Hello"), std::vector<std::string>{"hello"});
  EXPECT_EQ(TitleKey::lookupKeys("Two  Spaces"), (std::vector<std::string>{"two spaces", "two  spaces"}));
}

using testing::dateAt;
using testing::StoreTest;

TEST_F(StoreTest, TitleLookupFindsOnlyActiveNotesNewestFirst) {
  Note older = make("Café Plans\nold", 1000);
  Note newer = make("cafe\xCC\x81   plans\nnew", 2000);
  Note archived = make("Only Archived", 3000);
  store_.archive({archived.id}, dateAt(4000));
  auto find = [&](const std::string& title, const std::string& filter = "1", const StatementArguments& arguments = {}) {
    return database_.pool()->read([&](Database& db) { return NoteStore::noteId(title, filter, arguments, db); });
  };
  EXPECT_EQ(find("CAFÉ PLANS"), newer.id);
  EXPECT_EQ(find("café plans", "n.id = ?", {older.id}), older.id);
  EXPECT_FALSE(find("Only Archived"));
  EXPECT_FALSE(find("x' OR 1=1 --"));
}

}  // namespace
}  // namespace ravo

namespace ravo {
namespace {

using testing::StoreTest;

TEST_F(StoreTest, ResolvesWikiLinksAndRecordsWorkspaceUse) {
  Note target = make("Project Plan\n## Budget\nnumbers", 1000);
  Note source = make("Notes\nsee [[project plan]]", 2000);
  auto resolved = store_.resolveWikiLink(WikiLinkRef{"project plan", std::nullopt, std::nullopt}, source.id);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->noteId, target.id);
  EXPECT_FALSE(store_.resolveWikiLink(WikiLinkRef{"nothing", std::nullopt, std::nullopt}, source.id));

  store_.recordWorkspaceUse(Workspace("work"), dateAt(3000));
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM workspace"), 1);
}

}  // namespace
}  // namespace ravo
