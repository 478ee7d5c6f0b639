#include <gtest/gtest.h>

#include <algorithm>

#include "RavoNotesCore/Store/NoteMergePlan.h"
#include "RavoNotesCore/Store/NoteMerger.h"
#include "StoreFixture.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using testing::dateAt;
using testing::StoreTest;
using Folders = std::map<std::string, std::vector<std::string>>;

Note planNote(std::string id, std::string text) {
  Note note;
  note.id = std::move(id);
  note.text = std::move(text);
  return note;
}

NoteMergePlan planOf(const std::vector<Note>& notes, const Folders& folders) {
  return NoteMergePlan::make(notes, [&](const Note& note) {
    auto found = folders.find(note.id);
    return found == folders.end() ? std::vector<std::string>{} : found->second;
  });
}

TEST(NoteMergePlanTest, SameNameInTwoNotesGetsACounter) {
  auto plan = planOf({planNote("a", "A\n![](image.png)"), planNote("b", "B\r\n![](image.png)\r\n")},
                     {{"a", {"image.png", "unused.pdf"}}, {"b", {"image.png"}}});
  EXPECT_EQ(plan.text, "A\n![](image.png)\n\nB\n![](image%202.png)");
  EXPECT_EQ(plan.files,
            (std::vector<NoteMergePlan::File>{{"a", "image.png", "image.png"}, {"b", "image.png", "image 2.png"}}));
}

TEST(NoteMergePlanTest, DanglingLinksKeepTheirNamesAndCaseCollides) {
  auto plan = planOf({planNote("a", "A\n![](Photo.PNG)"), planNote("b", "   \n"),
                      planNote("c", "C\n![](photo.png)\n[x](archive.tar.gz)<!-- {} -->\n[y](README)<!-- {} -->")},
                     {{"c", {"photo.png", "archive.tar.gz", "README"}}});
  EXPECT_EQ(plan.files, (std::vector<NoteMergePlan::File>{{"c", "README", "README"},
                                                          {"c", "archive.tar.gz", "archive.tar.gz"},
                                                          {"c", "photo.png", "photo 2.png"}}));
  EXPECT_EQ(plan.text,
            "A\n![](Photo.PNG)\n\nC\n![](photo%202.png)\n[x](archive.tar.gz)<!-- {} -->\n[y](README)<!-- {} -->");
}

class NoteMergeTest : public StoreTest {
 protected:
  Note makeWithFile(const std::string& text, const std::string& file, const std::string& bytes,
                    std::int64_t at = 1'700'000'000'000) {
    Note note = make(text, at);
    ravo::testing::writeText(paths_.attachments() / note.id / file, bytes);
    return note;
  }

  std::map<std::string, std::string> files(const std::string& noteId) {
    std::map<std::string, std::string> out;
    std::error_code error;
    for (std::filesystem::directory_iterator it(paths_.attachments() / noteId, error), end; !error && it != end;
         it.increment(error)) {
      out[it->path().filename().string()] = ravo::testing::readText(it->path());
    }
    return out;
  }

  NoteMerger merger_{store_};
};

TEST_F(NoteMergeTest, MergingThreeNotesAndUndoingRestoresThemExactly) {
  Note a = makeWithFile("Alpha\n![](image.png)\n#work", "image.png", "first", 1'700'000'000'000);
  Note b = makeWithFile("Beta\n![](image.png)", "image.png", "second", 1'700'000'001'000);
  Note c = make("Gamma\n#work/sub", 1'700'000'002'000);
  store_.setPinned({a.id}, true, std::string("work"));
  store_.setPinned({b.id}, true, std::nullopt);
  store_.archive({c.id}, dateAt(1'700'000'003'000));
  std::map<std::string, Note> before;
  std::map<std::string, std::map<std::string, std::string>> filesBefore;
  for (const auto& id : {a.id, b.id, c.id}) {
    before[id] = *store_.note(id);
    filesBefore[id] = files(id);
  }

  NoteMergeResult result = merger_.merge({a.id, b.id, a.id, c.id}, dateAt(1'700'000'010'000));
  Note merged = *store_.note(result.mergedID);
  EXPECT_EQ(merged.text, "Alpha\n![](image.png)\n#work\n\nBeta\n![](image%202.png)\n\nGamma\n#work/sub");
  EXPECT_EQ(merged.title, "Alpha");
  EXPECT_TRUE(merged.isPinnedGlobal);
  EXPECT_EQ(merged.location, NoteLocation::notes);
  EXPECT_EQ(files(result.mergedID),
            (std::map<std::string, std::string>{{"image.png", "first"}, {"image 2.png", "second"}}));
  EXPECT_EQ(store_.tagPins(result.mergedID), (std::vector<std::string>{"work"}));
  ASSERT_EQ(result.originals.size(), 3u);
  for (const auto& id : {a.id, b.id, c.id}) EXPECT_EQ(store_.note(id)->location, NoteLocation::trash);

  merger_.undoMerge(result, dateAt(1'700'000'020'000));
  EXPECT_FALSE(store_.note(result.mergedID));
  EXPECT_FALSE(std::filesystem::exists(paths_.attachments() / result.mergedID));
  for (const auto& id : {a.id, b.id, c.id}) {
    SCOPED_TRACE(id);
    Note now = *store_.note(id);
    Note then = before[id];
    EXPECT_EQ(now.text, then.text);
    EXPECT_EQ(now.location, then.location);
    EXPECT_EQ(now.trashedAt, then.trashedAt);
    EXPECT_EQ(now.archivedAt, then.archivedAt);
    EXPECT_EQ(now.modifiedAt, then.modifiedAt);
    EXPECT_EQ(now.isPinnedGlobal, then.isPinnedGlobal);
    EXPECT_EQ(files(id), filesBefore[id]);
  }
  EXPECT_EQ(store_.tagPins(a.id), (std::vector<std::string>{"work"}));
}

TEST_F(NoteMergeTest, TwoArchivedNotesGiveAnArchivedNote) {
  Note a = make("A");
  Note b = make("B");
  store_.archive({a.id, b.id}, dateAt(1'700'000'001'000));
  NoteMergeResult result = merger_.merge({a.id, b.id}, dateAt(1'700'000'002'000));
  Note merged = *store_.note(result.mergedID);
  EXPECT_EQ(merged.location, NoteLocation::archive);
  EXPECT_EQ(merged.archivedAt, dateAt(1'700'000'002'000));
}

TEST_F(NoteMergeTest, RefusalsWriteNothing) {
  Note a = make("A");
  Note b = make("B");
  Note trashed = make("T");
  store_.trash({trashed.id}, dateAt(1'700'000'001'000));
  EXPECT_THROW(merger_.merge({a.id, a.id}, dateAt(1'700'000'002'000)), NoteMergeError);
  EXPECT_EQ(testing::expectError<NoteMergeError>([&] {
              merger_.merge({a.id, trashed.id}, dateAt(1'700'000'002'000));
            }),
            NoteMergeError(NoteMergeError::Kind::noteInTrash, trashed.id));
  EXPECT_THROW(merger_.merge({a.id, "missing"}, dateAt(1'700'000'002'000)), StoreError);
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note"), 3);
  EXPECT_EQ(store_.note(b.id)->location, NoteLocation::notes);
}

TEST_F(NoteMergeTest, UndoAfterAnEditTrashesTheMergedNoteInsteadOfDeletingIt) {
  Note a = make("A");
  Note b = make("B");
  NoteMergeResult result = merger_.merge({a.id, b.id}, dateAt(1'700'000'002'000));
  store_.updateText(result.mergedID, "A\n\nB edited", result.mergedRevision, dateAt(1'700'000'003'000));
  merger_.undoMerge(result, dateAt(1'700'000'004'000));
  EXPECT_EQ(store_.note(result.mergedID)->location, NoteLocation::trash);
  EXPECT_EQ(store_.note(a.id)->location, NoteLocation::notes);
  EXPECT_EQ(store_.note(b.id)->location, NoteLocation::notes);
}

TEST_F(NoteMergeTest, ASourceChangedBeforeTheWriteFailsTheMergeLeavingNothing) {
  Note a = makeWithFile("A\n![](image.png)", "image.png", "bytes");
  Note b = make("B");
  // Another writer edits a source note just before the merge's write.
  NoteStore racing = store_.guarded([&](Database& db, WriteStage stage) {
    if (stage == WriteStage::begin) db.execute("UPDATE note SET revision = revision + 1 WHERE id = ?", {b.id});
  });
  EXPECT_EQ(testing::expectError<StoreError>([&] {
              NoteMerger(racing).merge({a.id, b.id}, dateAt(1'700'000'002'000));
            }),
            StoreError::revisionConflict(2));
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note"), 2);
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM staging_batch"), 0);
  EXPECT_EQ(store_.note(a.id)->location, NoteLocation::notes);
  std::error_code error;
  EXPECT_TRUE(!std::filesystem::exists(paths_.attachments() / ".staging") ||
              std::filesystem::is_empty(paths_.attachments() / ".staging"));
}

}  // namespace
}  // namespace ravo
