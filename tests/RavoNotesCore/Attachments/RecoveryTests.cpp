#include <gtest/gtest.h>

#include "AttachmentTestSupport.h"

namespace ravo {
namespace {

using namespace attachments::testing;
using ravo::testing::readText;
using ravo::testing::TemporaryDirectory;
using ravo::testing::writeText;
using Recovery = AttachmentFiles::Recovery;

class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    insertNote(database, "note");
    insertNote(database, "src");
  }

  // A batch as a crash leaves it: a row and (optionally) staged files.
  std::string leaveRow(const std::string& noteId, bool replacing, const std::string& filenames) {
    std::string id = AttachmentFiles::newBatchID();
    database.pool()->write([&](Database& db) {
      db.execute(
          "INSERT INTO staging_batch (id, noteId, replacing, filenames, createdAt)\n"
          "VALUES (?, ?, ?, ?, '2024-01-01 00:00:00.000')",
          {id, noteId, replacing, filenames});
    });
    return id;
  }
  void leaveStagedFile(const std::string& batchID, const std::string& noteId, const std::string& stagedName,
                       const std::string& content) {
    writeText(files.staging() / batchID / ".lock", "");
    writeText(files.staging() / batchID / noteId / stagedName, content);
  }

  TemporaryDirectory dir;
  AppDatabase database = AppDatabase::inMemory();
  AttachmentFiles files{dir / "Attachments", database};
};

TEST_F(RecoveryTest, NothingToDoGivesZeros) {
  EXPECT_EQ(files.recover(), Recovery{});
  stdfs::create_directories(files.staging());
  EXPECT_EQ(files.recover(), Recovery{});
}

TEST_F(RecoveryTest, RecordedBatchIsFinished) {
  auto id = leaveRow("note", false, R"(["a%b.png"])");
  leaveStagedFile(id, "note", "a%25b.png", "A");
  EXPECT_EQ(files.recover(), (Recovery{1, 0, 0, 0, 0}));
  EXPECT_EQ(readText(files.directory("note") / "a%b.png"), "A");
  EXPECT_TRUE(batchRows(database).empty());
  EXPECT_TRUE(listing(files.staging()).empty());
}

TEST_F(RecoveryTest, ReplacingRowWithoutFolderRemovesStaleFiles) {
  writeText(files.directory("note") / "a.png", "a");
  writeText(files.directory("note") / "b.png", "b");
  leaveRow("note", true, R"(["a.png"])");
  EXPECT_EQ(files.recover(), (Recovery{1, 0, 0, 0, 0}));
  EXPECT_EQ(listing(files.directory("note")), std::vector<std::string>{"a.png"});
  EXPECT_TRUE(batchRows(database).empty());
}

TEST_F(RecoveryTest, RowOfADeletedNoteIsDiscarded) {
  writeText(files.directory("gone") / "kept.png", "k");
  auto id = leaveRow("gone", true, R"([])");
  leaveStagedFile(id, "gone", "x.png", "x");
  EXPECT_EQ(files.recover(), (Recovery{0, 1, 0, 0, 0}));
  EXPECT_TRUE(batchRows(database).empty());
  EXPECT_FALSE(stdfs::exists(files.staging() / id));
  EXPECT_EQ(listing(files.directory("gone")), std::vector<std::string>{"kept.png"});
}

TEST_F(RecoveryTest, OnlyTheNewestRowOfANoteIsPlaced) {
  auto older = leaveRow("note", false, R"(["a.png"])");
  leaveStagedFile(older, "note", "a.png", "older");
  auto newer = leaveRow("note", false, R"(["a.png"])");
  leaveStagedFile(newer, "note", "a.png", "newer");
  EXPECT_EQ(files.recover(), (Recovery{1, 1, 0, 0, 0}));
  EXPECT_EQ(readText(files.directory("note") / "a.png"), "newer");
  EXPECT_TRUE(batchRows(database).empty());
  EXPECT_TRUE(listing(files.staging()).empty());
}

TEST_F(RecoveryTest, BatchHeldByAnotherProcessIsLeftAlone) {
  auto older = leaveRow("note", false, R"(["a.png"])");
  leaveStagedFile(older, "note", "a.png", "older");
  auto newer = leaveRow("note", false, R"(["a.png"])");
  leaveStagedFile(newer, "note", "a.png", "newer");
  // flock locks belong to open files: a second open conflicts even here.
  auto holder = BatchLock::acquire(files.staging() / newer / ".lock", 1);
  ASSERT_TRUE(holder);
  EXPECT_EQ(files.recover(), (Recovery{0, 1, 1, 0, 0}));
  EXPECT_EQ(batchRows(database), std::vector<std::string>{newer});
  EXPECT_EQ(listing(files.staging()), std::vector<std::string>{newer});
  EXPECT_FALSE(stdfs::exists(files.directory("note")));
}

TEST_F(RecoveryTest, SweepRemovesOnlyFreeRowlessUuidFolders) {
  auto free = AttachmentFiles::newBatchID();
  leaveStagedFile(free, "note", "a.png", "a");
  auto held = AttachmentFiles::newBatchID();
  leaveStagedFile(held, "note", "b.png", "b");
  auto holder = BatchLock::acquire(files.staging() / held / ".lock", 1);
  writeText(files.staging() / "tmp" / "x", "x");
  auto fileWithUuidName = AttachmentFiles::newBatchID();
  writeText(files.staging() / fileWithUuidName, "x");

  EXPECT_EQ(files.recover(), (Recovery{0, 1, 1, 0, 0}));
  auto left = listing(files.staging());
  EXPECT_EQ(left.size(), 3u);
  EXPECT_FALSE(stdfs::exists(files.staging() / free));
  EXPECT_TRUE(stdfs::exists(files.staging() / held / "note" / "b.png"));
  EXPECT_TRUE(stdfs::exists(files.staging() / "tmp" / "x"));
  EXPECT_TRUE(stdfs::is_regular_file(files.staging() / fileWithUuidName));
}

TEST_F(RecoveryTest, FailedRenameIsCountedAndKeptForTheNextRun) {
  auto id = leaveRow("note", false, R"(["a.png"])");
  leaveStagedFile(id, "note", "a.png", "A");
  stdfs::create_directories(files.directory("note") / "a.png" / "inner");
  EXPECT_EQ(files.recover(), (Recovery{1, 0, 0, 1, 0}));
  EXPECT_EQ(batchRows(database), std::vector<std::string>{id});
  EXPECT_TRUE(stdfs::exists(files.staging() / id / "note" / "a.png"));

  stdfs::remove_all(files.directory("note") / "a.png");
  EXPECT_EQ(files.recover(), (Recovery{1, 0, 0, 0, 0}));
  EXPECT_EQ(readText(files.directory("note") / "a.png"), "A");
  EXPECT_TRUE(batchRows(database).empty());
}

TEST_F(RecoveryTest, ReplacingRowWithUnreadableNamesKeepsEveryFile) {
  writeText(files.directory("note") / "a.png", "a");
  writeText(files.directory("note") / "b.png", "b");
  auto id = leaveRow("note", true, "not json");
  leaveStagedFile(id, "note", "a.png", "new");
  EXPECT_EQ(files.recover(), (Recovery{0, 0, 1, 0, 0}));
  EXPECT_EQ(contents(files.directory("note")),
            (std::vector<std::pair<std::string, std::string>>{{"a.png", "a"}, {"b.png", "b"}}));
  EXPECT_EQ(batchRows(database), std::vector<std::string>{id});
  EXPECT_TRUE(stdfs::exists(files.staging() / id / "note" / "a.png"));

  // A non-replacing row with unreadable names still places its files.
  database.pool()->write([&](Database& db) { db.execute("DELETE FROM staging_batch"); });
  stdfs::remove_all(files.staging());
  auto plain = leaveRow("note", false, "{}");
  leaveStagedFile(plain, "note", "c.png", "c");
  EXPECT_EQ(files.recover(), (Recovery{1, 0, 0, 0, 0}));
  EXPECT_EQ(listing(files.directory("note")), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
}

TEST_F(RecoveryTest, CopyBatchIsRepairedFromItsSource) {
  writeText(files.directory("src") / "a.txt", "A");
  writeText(files.directory("src") / "b.txt", "B");
  auto id = leaveRow("note", false, R"(["a.txt","b.txt"])");
  leaveStagedFile(id, "note", "a.txt", "A");
  writeText(files.staging() / id / "copy-source", "src");
  EXPECT_EQ(files.recover(), (Recovery{1, 0, 0, 0, 0}));
  EXPECT_EQ(contents(files.directory("note")),
            (std::vector<std::pair<std::string, std::string>>{{"a.txt", "A"}, {"b.txt", "B"}}));
  EXPECT_TRUE(listing(files.staging()).empty());
  EXPECT_TRUE(files.hasStagedFiles("note") == false);
}

}  // namespace
}  // namespace ravo
