#include <unordered_set>

#include "LibraryDatabaseFixture.h"
#include "RavoNotesCore/Library/LocalizedCompare.h"
#include "RavoNotesCore/Library/Workspace.h"

namespace ravo {
namespace {

using testing::LibraryDatabaseFixture;

std::vector<std::string> paths(const std::vector<Workspace>& workspaces) {
  std::vector<std::string> out;
  for (const Workspace& workspace : workspaces) out.push_back(workspace.path());
  return out;
}

TEST(WorkspaceValueTest, KeysAndInclusion) {
  Workspace work("Work");
  EXPECT_EQ(Workspace(" Work /  Plans ").key(), "work/plans");
  EXPECT_EQ(Workspace(" Work /  Plans ").path(), " Work /  Plans ");
  EXPECT_EQ(Workspace("Work/Plans"), Workspace("work/plans"));
  EXPECT_EQ(Workspace("Stra\u00dfe").key(), "strasse");
  std::unordered_set<Workspace> set{Workspace("Work"), Workspace("WORK"), Workspace("Home")};
  EXPECT_EQ(set.size(), 2u);
  struct Row {
    const char* tagPath;
    bool included;
  };
  const Row rows[] = {{"Work", true},   {"WORK/plans", true}, {" work / Plans /2025", true}, {"Workshop", false},
                      {"Work2", false}, {"Home/Work", false}, {"Work//Plans", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tagPath);
    EXPECT_EQ(work.includes(row.tagPath), row.included);
  }
}

TEST(LocalizedCompareTest, FileManagerOrder) {
  EXPECT_LT(localizedStandardCompare("Project 9", "Project 10"), 0);
  EXPECT_LT(localizedStandardCompare("alpha", "Project 9"), 0);
  EXPECT_LT(localizedStandardCompare("apple", "Banana"), 0);
  EXPECT_NE(localizedStandardCompare("work", "Work"), 0);  // forced order between spellings
  EXPECT_EQ(localizedStandardCompare("same", "same"), 0);
}

class WorkspaceTest : public LibraryDatabaseFixture {
 protected:
  void record(const std::string& path, Date when) {
    write([&](Database& db) { Workspace::recordUse(Workspace(path), when, db); });
  }
  std::vector<std::string> recent() {
    return paths(read([](Database& db) { return Workspace::recent(db); }));
  }
  std::vector<std::string> storedKeys() {
    return read(
        [](Database& db) { return db.fetchValues<std::string>("SELECT pathKey FROM workspace ORDER BY pathKey"); });
  }
};

TEST_F(WorkspaceTest, MembershipOfNotes) {
  addNote("plans", "Plans", at(1));
  addNote("home", "Home", at(1));
  addNote("bare", "Bare", at(1), NoteLocation::trash);
  tagNote("plans", "Work/Plans/2025");
  tagNote("home", "Home");
  Workspace work("work");
  read([&](Database& db) {
    EXPECT_TRUE(work.contains("plans", db));
    EXPECT_FALSE(work.contains("home", db));
    EXPECT_FALSE(work.contains("bare", db));
    EXPECT_FALSE(work.contains("no-such-note", db));
    EXPECT_TRUE(Workspace("Work/Plans").contains("plans", db));
    EXPECT_TRUE(work.exists(db));
    EXPECT_FALSE(Workspace("Workshop").exists(db));
  });
  deleteTag("Work");
  read([&](Database& db) {
    EXPECT_FALSE(work.exists(db));
    EXPECT_FALSE(work.contains("plans", db));
  });
}

TEST_F(WorkspaceTest, PredicateSelectsTheNotesUnderTheWorkspace) {
  addNote("plans", "Plans", at(1));
  addNote("sub", "Sub", at(1));
  addNote("work", "Work", at(1));
  addNote("other", "Other", at(1));
  addNote("bare", "Bare", at(1));
  tagNote("plans", "Work/Plans");
  tagNote("sub", "work/plans/2025");
  tagNote("work", "Work");
  tagNote("other", "Home/Work/Plans");
  const SQLFragment fragment = Workspace(" Work / Plans").predicate("n");
  const auto selected = read([&](Database& db) {
    return db.fetchValues<std::string>("SELECT n.id FROM note n WHERE " + fragment.sql + " ORDER BY n.id",
                                       fragment.arguments);
  });
  EXPECT_EQ(selected, (std::vector<std::string>{"plans", "sub"}));
}

TEST_F(WorkspaceTest, PinnedTopLevelTags) {
  addTag("Project 10", true);
  addTag("Project 9", true);
  addTag("alpha", true);
  addTag("Work/Plans", true);  // not top-level
  addTag("Unpinned");
  EXPECT_EQ(paths(read([](Database& db) { return Workspace::pinned(db); })),
            (std::vector<std::string>{"alpha", "Project 9", "Project 10"}));
}

TEST_F(WorkspaceTest, RecordingKeepsTheFiveMostRecent) {
  const std::vector<std::string> tags{"Work", "Home", "Travel", "Music", "Books", "Garden"};
  for (const std::string& tag : tags) addTag(tag);
  for (std::size_t i = 0; i < tags.size(); ++i) record(tags[i], at(static_cast<int>(i)));
  EXPECT_EQ(recent(), (std::vector<std::string>{"Garden", "Books", "Music", "Travel", "Home"}));
  EXPECT_EQ(storedKeys(), (std::vector<std::string>{"books", "garden", "home", "music", "travel"}));
}

TEST_F(WorkspaceTest, EqualTimesOrderByKey) {
  for (const char* tag : {"b", "a", "c", "d", "e", "f"}) addTag(tag);
  for (const char* tag : {"b", "a", "c", "d", "e"}) record(tag, at(100));
  EXPECT_EQ(recent(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  record("f", at(100));  // f sorts last among equal times and is itself pruned
  EXPECT_EQ(storedKeys(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST_F(WorkspaceTest, SameKeyUpdatesOneRowAndLaterUseWinsEvenWithAnEarlierTime) {
  addTag("Work/Plans");
  record("Work/Plans", at(50));
  record("work/plans", at(10));
  std::vector<Workspace::RecentRow> rows = read([](Database& db) { return Workspace::rows({"work"}, db); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (Workspace::RecentRow{"work/plans", "work/plans", at(10)}));
}

TEST_F(WorkspaceTest, RowsWithoutTagsAreNotListedAndDoNotCount) {
  for (const char* tag : {"Gone", "A", "B", "C", "D", "E"}) addTag(tag);
  record("Gone", at(100));
  deleteTag("Gone");
  for (int i = 0; i < 4; ++i) record(std::string(1, static_cast<char>('A' + i)), at(i));
  EXPECT_EQ(recent(), (std::vector<std::string>{"D", "C", "B", "A"}));
  EXPECT_EQ(storedKeys().size(), 5u);  // the tagless row survives while fewer than five precede it
  record("E", at(4));
  EXPECT_EQ(storedKeys(), (std::vector<std::string>{"a", "b", "c", "d", "e", "gone"}));
  addTag("Gone");  // the tag comes back: listed again with its old time
  EXPECT_EQ(recent().front(), "Gone");
}

TEST_F(WorkspaceTest, RowsUnderKeys) {
  for (const char* tag : {"Work", "Work/Plans", "Workshop", "Home/Work"}) {
    addTag(tag);
    record(tag, at(1));
  }
  std::vector<Workspace::RecentRow> rows = read([](Database& db) { return Workspace::rows({"work", "nothing"}, db); });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].key, "work");
  EXPECT_EQ(rows[1].key, "work/plans");
}

}  // namespace
}  // namespace ravo
