#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "QueriesTestSupport.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Queries/EditorState.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

class EditorStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library.addAll({{.id = "n", .text = "Note"},
                    {.id = "t", .text = "Trashed", .location = "trash"},
                    {.id = "l", .text = "Locked", .locked = true},
                    {.id = "d", .text = "Deleted", .deleted = true}});
  }
  std::optional<std::string> column(const std::string& column, const std::string& id) {
    return library.read([&](Database& db) {
      return db.fetchValue<std::string>("SELECT CAST(" + column + " AS TEXT) FROM note_ui_state WHERE noteId = ?",
                                        {id});
    });
  }
  const AppDatabase& database() { return library.database; }

  testing::QueryLibrary library;
};

TEST_F(EditorStateTest, ScrollOffsetsOutsideZeroToFiniteAreIgnored) {
  struct Row {
    double scrollTop;
    bool stored;
  };
  for (const auto& row : std::vector<Row>{{-1, false},
                                          {std::numeric_limits<double>::infinity(), false},
                                          {std::nan(""), false},
                                          {0.0, true},
                                          {-0.0, true},
                                          {12.5, true}}) {
    SCOPED_TRACE(row.scrollTop);
    library.execute("DELETE FROM note_ui_state");
    EditorState::saveEditorState(database(), "n", std::nullopt, row.scrollTop);
    auto state = EditorState::editorState(database(), "n");
    EXPECT_EQ(state.scrollTop.has_value(), row.stored);
    if (row.stored) {
      EXPECT_EQ(*state.scrollTop, row.scrollTop);
    }
  }
}

TEST_F(EditorStateTest, AMissingValueKeepsTheStoredOneAndFoldsStay) {
  EXPECT_EQ(EditorState::editorState(database(), "n"), NoteEditorState{});
  EditorState::setFoldState(database(), "n", {{3, "0123abcd"}});
  EditorState::saveEditorState(database(), "n", std::nullopt, 40.0);
  EditorState::saveEditorState(database(), "n", SelectionRange{2, 7}, std::nullopt);
  EXPECT_EQ(EditorState::editorState(database(), "n"), (NoteEditorState{SelectionRange{2, 7}, 40.0}));
  EXPECT_EQ(column("selection", "n"), R"({"anchor":2,"head":7})");
  EXPECT_EQ(EditorState::foldState(database(), "n"), (std::vector<FoldEntry>{{3, "0123abcd"}}));
}

TEST_F(EditorStateTest, SavingWorksInTheTrashButNotForDeletedLockedOrEmptyIDs) {
  for (const char* id : {"t", "l", "d", "", "unknown"}) {
    SCOPED_TRACE(id);
    EditorState::saveEditorState(database(), id, SelectionRange{1, 1}, 1.0);
  }
  EXPECT_TRUE(EditorState::editorState(database(), "t").selection);
  for (const char* id : {"l", "d"}) EXPECT_EQ(EditorState::editorState(database(), id), NoteEditorState{});
}

TEST_F(EditorStateTest, AStoredSelectionThatDoesNotDecodeThrows) {
  library.execute("INSERT INTO note_ui_state (noteId, selection) VALUES ('n', '{\"anchor\": \"x\"}')");
  EXPECT_THROW((void)EditorState::editorState(database(), "n"), DatabaseError);
}

TEST_F(EditorStateTest, FoldListsAreCutSkippedAndReadLeniently) {
  std::vector<FoldEntry> many(10'001, FoldEntry{1, "deadbeef"});
  EditorState::setFoldState(database(), "n", many);
  EXPECT_EQ(EditorState::foldState(database(), "n").size(), 10'000u);

  struct Row {
    const char* stored;
    std::vector<FoldEntry> read;
  };
  for (const auto& row : std::vector<Row>{
           {R"([{"line":1,"hash":"abcdef0"},{"line":2,"hash":"abcdef01"}])", {{2, "abcdef01"}}},
           {R"([{"line":0,"hash":"abcdef01"},{"line":4,"hash":"ABCDEF01"},5,{"line":"1","hash":"abcdef01"}])", {}},
           {"not json", {}},
           {R"({"line":1,"hash":"abcdef01"})", {}},
       }) {
    SCOPED_TRACE(row.stored);
    library.execute("UPDATE note_ui_state SET foldState = ? WHERE noteId = 'n'", {row.stored});
    EXPECT_EQ(EditorState::foldState(database(), "n"), row.read);
  }
}

TEST_F(EditorStateTest, FoldsOfALockedNoteAreDroppedWithTheirRow) {
  library.execute(
      "INSERT INTO note_ui_state (noteId, foldState, selection) VALUES ('l', ?, '{\"anchor\":1,\"head\":1}')",
      {R"([{"line":1,"hash":"abcdef01"}])"});
  EXPECT_TRUE(EditorState::foldState(database(), "l").empty());
  EditorState::setFoldState(database(), "l", {{1, "abcdef01"}});
  EXPECT_EQ(column("noteId", "l"), std::nullopt);
  EditorState::setFoldState(database(), "unknown", {{1, "abcdef01"}});
  EXPECT_EQ(column("noteId", "unknown"), std::nullopt);
}

TEST_F(EditorStateTest, ReadOnlyChangesTheRevisionOnlyWhenTheFlagChanges) {
  auto revisionAndFlag = [&](const char* id) {
    return library.read([&](Database& db) {
      auto row = db.fetchOne("SELECT revision, isReadOnly FROM note WHERE id = ?", {id});
      return std::make_pair(row->get<std::int64_t>(0), row->get<bool>(1));
    });
  };
  auto set = [&](const char* id, bool flag) {
    library.database.pool()->write([&](Database& db) { EditorState::setReadOnly(db, id, flag); });
  };
  auto before = revisionAndFlag("n");
  set("n", false);
  EXPECT_EQ(revisionAndFlag("n"), before);
  set("n", true);
  EXPECT_EQ(revisionAndFlag("n"), std::make_pair(before.first + 1, true));
  set("l", true);  // a locked note is not refused
  EXPECT_TRUE(revisionAndFlag("l").second);
  for (const char* id : {"d", "unknown"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(testing::expectError<StoreError>([&] { set(id, true); }), StoreError::noteNotFound(id));
  }
}

TEST_F(EditorStateTest, ReadOnlyThroughTheStoreRunsItsGuardAndRollsBackOnItsError) {
  ravo::testing::TemporaryDirectory folder;
  NoteStore store(library.database, std::nullopt, AppPaths(folder.path()));
  int guardRuns = 0;
  EditorState::setReadOnly(store.guarded([&](Database&, WriteStage) { ++guardRuns; }), "n", true);
  EXPECT_EQ(guardRuns, 2);
  auto failing = store.guarded([](Database&, WriteStage stage) {
    if (stage == WriteStage::beforeCommit) throw StoreError::noteNotFound("guard");
  });
  EXPECT_THROW(EditorState::setReadOnly(failing, "n", false), StoreError);
  EXPECT_TRUE(
      library.read([](Database& db) { return *db.fetchValue<bool>("SELECT isReadOnly FROM note WHERE id = 'n'"); }));
}

}  // namespace
}  // namespace ravo
