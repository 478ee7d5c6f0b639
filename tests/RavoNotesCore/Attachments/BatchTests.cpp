#include <gtest/gtest.h>

#include <mutex>

#include "AttachmentTestSupport.h"
#include "RavoNotesCore/Attachments/FileWriteError.h"
#include "RavoNotesCore/Database/NoteIndexer.h"
#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "RavoNotesCore/Support/Log.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using namespace attachments::testing;
using ravo::testing::readText;
using ravo::testing::TemporaryDirectory;
using ravo::testing::writeText;

class LogCapture {
 public:
  LogCapture() {
    log::setSink([this](log::Level level, std::string_view, std::string_view message) {
      std::lock_guard<std::mutex> guard(mutex_);
      lines_.emplace_back(level, std::string(message));
    });
  }
  ~LogCapture() { log::setSink(nullptr); }
  bool contains(log::Level level, const std::string& text) {
    std::lock_guard<std::mutex> guard(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const auto& line) { return line.first == level && line.second == text; });
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<log::Level, std::string>> lines_;
};

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override { insertNote(database, "note"); }

  void recordAndCommit(const AttachmentFiles::Staged& staged, std::optional<bool> replacing = std::nullopt) {
    database.pool()->write([&](Database& db) { AttachmentFiles::record(staged, replacing, db); });
  }

  void beginPrivacyTransition(const std::string& noteId) {
    database.pool()->write([&](Database& db) {
      db.execute("INSERT INTO privacy_transition (noteId, targetLocked, filenames) VALUES (?, 1, '[]')", {noteId});
    });
  }

  TemporaryDirectory dir;
  AppDatabase database = AppDatabase::inMemory();
  AttachmentFiles files{dir / "Attachments", database};
};

TEST_F(BatchTest, RecordedBatchInstallsAndLeavesNothingBehind) {
  auto staged = files.stage({{"a%b.png", "A", std::nullopt}, {"b.txt", "B", std::nullopt}}, "note");
  recordAndCommit(staged);
  auto row = database.pool()->read([&](Database& db) {
    return db.fetchOne("SELECT noteId, replacing, filenames FROM staging_batch WHERE id = ?", {staged.batchID});
  });
  ASSERT_TRUE(row);
  EXPECT_EQ(row->get<std::string>(0), "note");
  EXPECT_FALSE(row->get<bool>(1));
  EXPECT_EQ(row->get<std::string>(2), R"(["a%b.png","b.txt"])");

  files.install(staged);
  EXPECT_EQ(contents(files.directory("note")),
            (std::vector<std::pair<std::string, std::string>>{{"a%b.png", "A"}, {"b.txt", "B"}}));
  EXPECT_TRUE(batchRows(database).empty());
  EXPECT_TRUE(listing(files.staging()).empty());
  EXPECT_FALSE(staged.lock->isHeld());
}

TEST_F(BatchTest, NonReplacingBatchWithoutNamesRecordsNothingButStillChecksPrivacy) {
  auto empty = files.stage({}, "note");
  recordAndCommit(empty);
  EXPECT_TRUE(batchRows(database).empty());
  files.install(empty);

  beginPrivacyTransition("note");
  EXPECT_THROW(recordAndCommit(empty), NotePrivacyError);
}

TEST_F(BatchTest, LaterBatchSupersedesAnEarlierOne) {
  LogCapture capture;
  writeText(files.directory("note") / "keep.txt", "kept");
  auto first = files.stage({{"a.png", "first", std::nullopt}}, "note");
  auto second = files.stage({{"a.png", "second", std::nullopt}}, "note");
  recordAndCommit(first);
  recordAndCommit(second);
  EXPECT_EQ(batchRows(database), std::vector<std::string>{second.batchID});

  files.install(first);
  EXPECT_TRUE(
      capture.contains(log::Level::notice, "staging batch " + first.batchID + " superseded by a newer one; discarded"));
  EXPECT_FALSE(stdfs::exists(files.staging() / first.batchID));
  EXPECT_EQ(listing(files.directory("note")), std::vector<std::string>{"keep.txt"});

  files.install(second);
  EXPECT_EQ(readText(files.directory("note") / "a.png"), "second");
}

TEST_F(BatchTest, RecordingResetsRecognitionOfReplacedAttachments) {
  database.pool()->write([&](Database& db) {
    const char* insert =
        "INSERT INTO attachment (id, noteId, filename, filenameKey, createdAt, updatedAt, byteSize, sha256,\n"
        "    ocrState, ocrText, ocrAt, ocrVersion, fileModifiedAt)\n"
        "VALUES (?, 'note', ?, ?, '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000', 10, 'abc', ?, 'text',\n"
        "    '2024-01-01 00:00:00.000', 2, '2024-01-01 00:00:00.000')";
    db.execute(insert, {"1", "A.PNG", "a.png", "done"});
    db.execute(insert, {"2", "b.png", "b.png", "locked"});
    db.execute(insert, {"3", "c.png", "c.png", "done"});
  });
  auto staged = files.stage({{"a.png", "A", std::nullopt}, {"b.png", "B", std::nullopt}}, "note");
  recordAndCommit(staged);
  files.install(staged);

  auto rows = database.pool()->read([](Database& db) {
    return db.fetchAll(
        "SELECT ocrState, ocrText, ocrAt, ocrVersion, sha256, byteSize, fileModifiedAt, updatedAt\n"
        "FROM attachment ORDER BY id");
  });
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].get<std::string>(0), "pending");
  for (int column = 1; column <= 6; ++column) EXPECT_TRUE(rows[0][column].isNull()) << column;
  EXPECT_NE(rows[0].get<std::string>(7), "2024-01-01 00:00:00.000");
  EXPECT_EQ(rows[1].get<std::string>(0), "locked");
  EXPECT_EQ(rows[1].get<std::string>(1), "text");
  EXPECT_EQ(rows[2].get<std::string>(0), "done");
}

TEST_F(BatchTest, RecordingRefreshesTheSearchTextOfRecognisedAttachments) {
  const std::string text = "Title\n![](A.PNG)\n";
  auto ocrText = [&] {
    return database.pool()->read([](Database& db) {
      return db.fetchValue<std::string>("SELECT ocrText FROM note_search_content WHERE noteId = 'note'");
    });
  };
  database.pool()->write([&](Database& db) {
    db.execute("UPDATE note SET text = ? WHERE id = 'note'", {text});
    (void)NoteIndexer::index("note", text, db);
    db.execute("UPDATE attachment SET ocrState = 'done', ocrText = 'recognised words' WHERE noteId = 'note'");
    NoteIndexer::refreshOCRText("note", text, db);
  });
  ASSERT_NE(ocrText().value_or("").find("recognised words"), std::string::npos);

  auto staged = files.stage({{"a.png", "new picture", std::nullopt}}, "note");
  recordAndCommit(staged);
  files.install(staged);
  EXPECT_EQ(ocrText().value_or("").find("recognised words"), std::string::npos);
}

TEST_F(BatchTest, ReplacingBatchLeavesExactlyItsFiles) {
  writeText(files.directory("note") / "a.png", "old");
  writeText(files.directory("note") / "old.pdf", "old");
  auto staged = files.stage({{"a.png", "new", std::nullopt}}, "note");
  staged.replacing = true;
  recordAndCommit(staged);
  files.install(staged);
  EXPECT_EQ(contents(files.directory("note")), (std::vector<std::pair<std::string, std::string>>{{"a.png", "new"}}));

  auto empty = files.stage({}, "note");
  empty.replacing = true;
  recordAndCommit(empty);
  EXPECT_EQ(batchRows(database).size(), 1u);
  files.install(empty);
  EXPECT_TRUE(listing(files.directory("note")).empty());
  EXPECT_TRUE(batchRows(database).empty());
}

TEST_F(BatchTest, FileOfAnotherLetterCaseIsReplacedNotDoubled) {
  writeText(files.directory("note") / "Photo.PNG", "old");
  auto staged = files.stage({{"photo.png", "new", std::nullopt}}, "note");
  recordAndCommit(staged);
  files.install(staged);
  EXPECT_EQ(contents(files.directory("note")),
            (std::vector<std::pair<std::string, std::string>>{{"photo.png", "new"}}));
}

TEST_F(BatchTest, FailedRenameKeepsRowAndFolderForRecovery) {
  stdfs::create_directories(files.directory("note") / "b.png" / "inner");
  auto staged = files.stage({{"a.png", "A", std::nullopt}, {"b.png", "B", std::nullopt}}, "note");
  recordAndCommit(staged);
  files.install(staged);
  EXPECT_EQ(readText(files.directory("note") / "a.png"), "A");
  EXPECT_EQ(readText(files.staging() / staged.batchID / "note" / "b.png"), "B");
  EXPECT_EQ(batchRows(database), std::vector<std::string>{staged.batchID});
  EXPECT_FALSE(staged.lock->isHeld());
}

TEST_F(BatchTest, WriteWithFailingBodyLeavesNoTrace) {
  writeText(files.directory("note") / "a.png", "old");
  EXPECT_THROW(files.write({{"a.png", "new", std::nullopt}}, "note", true,
                           [](Database& db) {
                             db.execute("UPDATE note SET text = 'changed' WHERE id = 'note'");
                             throw std::runtime_error("body failed");
                           }),
               std::runtime_error);
  EXPECT_TRUE(batchRows(database).empty());
  EXPECT_TRUE(listing(files.staging()).empty());
  EXPECT_EQ(contents(files.directory("note")), (std::vector<std::pair<std::string, std::string>>{{"a.png", "old"}}));
  auto text = database.pool()->read(
      [](Database& db) { return db.fetchValue<std::string>("SELECT text FROM note WHERE id = 'note'"); });
  EXPECT_EQ(text, "Title");
}

TEST_F(BatchTest, WriteCommitsBodyAndFilesTogether) {
  int value = files.write({{"a.png", "new", std::nullopt}}, "note", false, [](Database& db) {
    db.execute("UPDATE note SET text = 'with picture' WHERE id = 'note'");
    return 7;
  });
  EXPECT_EQ(value, 7);
  EXPECT_EQ(readText(files.directory("note") / "a.png"), "new");
  EXPECT_TRUE(batchRows(database).empty());
}

TEST_F(BatchTest, PlaceChoosesTheFirstFreeName) {
  writeText(files.directory("note") / "report.pdf", "1");
  writeText(files.directory("note") / "report 2.pdf", "2");
  writeText(files.directory("note") / "notes", "n");
  writeText(files.directory("note") / "Photo.JPG", "p");
  EXPECT_EQ(files.place("3", "report.pdf", "note"), "report 3.pdf");
  EXPECT_EQ(files.place("n2", "notes", "note"), "notes 2");
  EXPECT_EQ(files.place("p2", "photo.jpg", "note"), "photo 2.jpg");
  EXPECT_EQ(files.place("fresh", "fresh.txt", "other"), "fresh.txt");
  EXPECT_EQ(readText(files.directory("note") / "report 3.pdf"), "3");
  EXPECT_EQ(readText(files.directory("note") / "report.pdf"), "1");
  EXPECT_TRUE(listing(files.staging()).empty());
}

TEST_F(BatchTest, PlaceRefusesWhenNoFreeNameFits) {
  std::string name = std::string(251, 'x') + ".pdf";  // 255 bytes: "x... 2.pdf" would be 257
  writeText(files.directory("note") / name, "1");
  EXPECT_EQ(testing::expectError<AttachmentFiles::FileError>([&] { (void)files.place("2", name, "note"); }),
            AttachmentFiles::FileError(AttachmentFiles::FileError::Kind::invalidFilename, name));
  EXPECT_TRUE(listing(files.staging()).empty());
}

TEST_F(BatchTest, PlaceIntoANoteBeingLockedCreatesNothing) {
  beginPrivacyTransition("note");
  EXPECT_THROW((void)files.place("x", "a.png", "note"), NotePrivacyError);
  EXPECT_FALSE(stdfs::exists(files.staging()));
  EXPECT_FALSE(stdfs::exists(files.directory("note")));
}

}  // namespace
}  // namespace ravo
