#include <gtest/gtest.h>

#include <algorithm>

#include "RavoNotesCore/Support/FileSystem.h"
#include "StoreFixture.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using testing::dateAt;
using testing::StoreTest;
using Contents = std::vector<std::pair<std::string, std::string>>;

class NoteCopiesTest : public StoreTest {
 protected:
  // A note with two attachment files (and a hidden file that is not copied).
  Note makeWithFiles(const std::string& text) {
    Note note = make(text);
    ravo::testing::writeText(paths_.attachments() / note.id / "photo.png", "picture");
    ravo::testing::writeText(paths_.attachments() / note.id / "doc.pdf", "document");
    ravo::testing::writeText(paths_.attachments() / note.id / ".DS_Store", "finder");
    return note;
  }

  Contents contents(const std::string& noteId) {
    Contents out;
    std::error_code error;
    for (std::filesystem::directory_iterator it(paths_.attachments() / noteId, error), end; !error && it != end;
         it.increment(error)) {
      out.emplace_back(it->path().filename().string(), ravo::testing::readText(it->path()));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // No staged batch, row or folder is left anywhere.
  void expectNothingStaged() {
    EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM staging_batch"), 0);
    std::error_code error;
    EXPECT_TRUE(!std::filesystem::exists(paths_.attachments() / ".staging") ||
                std::filesystem::is_empty(paths_.attachments() / ".staging"));
  }

  const Contents copiedFiles{{"doc.pdf", "document"}, {"photo.png", "picture"}};
};

TEST_F(NoteCopiesTest, DuplicateStartsAfreshWithCopiesOfEveryFile) {
  Note source = makeWithFiles("Trip\n![](photo.png)\n#travel");
  store_.setPinned({source.id}, true, std::nullopt);
  database_.pool()->write(
      [&](Database& db) { db.execute("UPDATE note SET isReadOnly = 1 WHERE id = ?", {source.id}); });
  store_.trash({source.id}, dateAt(1'700'000'000'500));

  Note copy = store_.duplicate(source.id, dateAt(1'700'000'001'000));
  EXPECT_NE(copy.id, source.id);
  EXPECT_EQ(copy.text, source.text);
  EXPECT_EQ(copy.location, NoteLocation::notes);
  EXPECT_FALSE(copy.isPinnedGlobal);
  EXPECT_FALSE(copy.isReadOnly);
  EXPECT_EQ(copy.revision, 1);
  EXPECT_EQ(copy.createdAt, dateAt(1'700'000'001'000));
  EXPECT_EQ(contents(copy.id), copiedFiles);
  EXPECT_EQ(contents(source.id).size(), 3u);  // the source keeps its files
  expectNothingStaged();
}

TEST_F(NoteCopiesTest, ConflictCopyIsPlacedLikeItsSource) {
  Note source = makeWithFiles("Plan #work #home\nbody");
  store_.setPinned({source.id}, true, std::string("work"));
  store_.setPinned({source.id}, true, std::string("home"));
  store_.setPinned({source.id}, true, std::nullopt);
  store_.archive({source.id}, dateAt(1'700'000'000'200));

  Note copy = store_.createConflictCopy(source.id, "Plan #work\nunsaved edits", dateAt(1'700'000'009'000));
  EXPECT_EQ(copy.location, NoteLocation::archive);
  EXPECT_TRUE(copy.isPinnedGlobal);
  EXPECT_EQ(copy.createdAt, source.createdAt);
  EXPECT_EQ(copy.modifiedAt, dateAt(1'700'000'009'000));
  EXPECT_EQ(copy.revision, 1);
  EXPECT_EQ(copy.text, "Plan #work\nunsaved edits");
  auto pinnedTags = database_.pool()->read([&](Database& db) {
    return db.fetchValues<std::string>(
        "SELECT t.pathKey FROM note_pin p JOIN tag t ON t.id = p.tagId WHERE p.noteId = ? ORDER BY 1", {copy.id});
  });
  EXPECT_EQ(pinnedTags, std::vector<std::string>{"work"});
  EXPECT_EQ(contents(copy.id), copiedFiles);
  expectNothingStaged();
}

TEST_F(NoteCopiesTest, ConflictCopyTakesTheImportRecordOfItsText) {
  Note source = make("Imported\ntext");
  auto addRecord = [&](const std::string& externalId, const std::string& text) {
    database_.pool()->write([&](Database& db) {
      db.execute(
          "INSERT INTO external_ref (source, externalId, noteId, importedRevision, importedTextHash)\n"
          "VALUES ('bear', ?, ?, 1, ?)",
          {externalId, source.id, NoteTextEdits::textHash(text)});
    });
  };
  addRecord("same", "Imported\ntext");
  addRecord("other", "Something else");
  Note copy = store_.createConflictCopy(source.id, "Imported\r\ntext", dateAt(1'700'000'002'000));
  EXPECT_EQ(scalar<std::string>("SELECT noteId FROM external_ref WHERE externalId = 'same'"), copy.id);
  EXPECT_EQ(scalar<std::int64_t>("SELECT importedRevision FROM external_ref WHERE externalId = 'same'"), copy.revision);
  EXPECT_EQ(scalar<std::string>("SELECT noteId FROM external_ref WHERE externalId = 'other'"), source.id);
}

TEST_F(NoteCopiesTest, NoteFromSelectionCopiesEveryFileEvenUnmentioned) {
  Note source = makeWithFiles("Long note\n![](photo.png)\nmore");
  Note piece = store_.createFromSelection(source.id, "Just a piece", dateAt(1'700'000'003'000));
  EXPECT_EQ(piece.text, "Just a piece");
  EXPECT_EQ(piece.title, "Just a piece");
  EXPECT_EQ(contents(piece.id), copiedFiles);
  expectNothingStaged();
}

TEST_F(NoteCopiesTest, MissingOrLockedSourceMakesNothing) {
  Note locked = makeWithFiles("Secret");
  database_.pool()->write([&](Database& db) { db.execute("UPDATE note SET isLocked = 1 WHERE id = ?", {locked.id}); });
  const auto before = scalar<std::int64_t>("SELECT COUNT(*) FROM note");
  struct Row {
    std::string what;
    std::function<void()> run;
    StoreError expected;
  };
  const std::vector<Row> rows = {
      {"duplicate missing", [&] { store_.duplicate("missing", dateAt(1)); }, StoreError::noteNotFound("missing")},
      {"duplicate locked", [&] { store_.duplicate(locked.id, dateAt(1)); }, StoreError::noteLocked(locked.id)},
      {"conflict missing", [&] { store_.createConflictCopy("missing", "x", dateAt(1)); },
       StoreError::noteNotFound("missing")},
      {"conflict locked", [&] { store_.createConflictCopy(locked.id, "x", dateAt(1)); },
       StoreError::noteLocked(locked.id)},
      {"selection missing", [&] { store_.createFromSelection("missing", "x", dateAt(1)); },
       StoreError::noteNotFound("missing")},
      {"selection locked", [&] { store_.createFromSelection(locked.id, "x", dateAt(1)); },
       StoreError::noteLocked(locked.id)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(testing::expectError<StoreError>([&] { row.run(); }), row.expected);
    EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note"), before);
    expectNothingStaged();
  }
}

TEST_F(NoteCopiesTest, FailedWriteLeavesNoCopiesBehind) {
  Note source = makeWithFiles("Source");
  NoteStore failing = store_.guarded([](Database&, WriteStage stage) {
    if (stage == WriteStage::beforeCommit) throw std::runtime_error("refused at commit");
  });
  EXPECT_THROW(failing.duplicate(source.id, dateAt(1'700'000'004'000)), std::runtime_error);
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note"), 1);
  expectNothingStaged();
  std::vector<std::string> folders;
  for (const auto& entry : std::filesystem::directory_iterator(paths_.attachments())) {
    if (entry.path().filename() != ".staging") folders.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(folders, std::vector<std::string>{source.id});
}

TEST_F(NoteCopiesTest, SourceWithoutFilesMakesANoteWithoutAFolder) {
  Note source = make("Plain");
  Note copy = store_.duplicate(source.id, dateAt(1'700'000'005'000));
  EXPECT_FALSE(std::filesystem::exists(paths_.attachments() / copy.id));
  expectNothingStaged();
}

}  // namespace
}  // namespace ravo
