#include <gtest/gtest.h>

#include "AttachmentTestSupport.h"
#include "RavoNotesCore/Attachments/AttachmentStore.h"
#include "RavoNotesCore/Attachments/FileWriteError.h"
#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/MemoryFileSystem.h"

namespace ravo {
namespace {

using namespace attachments::testing;
using ravo::testing::MemoryFileSystem;
using ravo::testing::readText;
using ravo::testing::TemporaryDirectory;
using ravo::testing::writeText;
using FileError = AttachmentFiles::FileError;

class AttachmentStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    insertNote(database, "note");
    insertNote(database, "other");
  }

  void execute(const std::string& sql, const StatementArguments& arguments = {}) {
    database.pool()->write([&](Database& db) { db.execute(sql, arguments); });
  }

  void addAttachmentRow(const std::string& noteId, const std::string& filename, bool deleted = false) {
    execute(
        "INSERT INTO attachment (id, noteId, filename, filenameKey, createdAt, updatedAt, deletedAt)\n"
        "VALUES (?, ?, ?, ?, '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000', ?)",
        {noteId + "/" + filename, noteId, filename, AttachmentFiles::fileSystemKey(filename),
         deleted ? DatabaseValue("2024-01-02 00:00:00.000") : DatabaseValue()});
  }

  stdfs::path noteFolder(const std::string& id) const { return store.files().directory(id); }

  TemporaryDirectory dir;
  AppDatabase database = AppDatabase::inMemory();
  AttachmentStore store{AttachmentFiles(dir / "Attachments", database), database};
};

TEST_F(AttachmentStoreTest, AddingTwiceGivesTheNextFreeName) {
  EXPECT_EQ(store.add("1", "report.pdf", "note"), "report.pdf");
  EXPECT_EQ(store.add("2", "report.pdf", "note"), "report 2.pdf");
  EXPECT_EQ(store.add("1", "README", "note"), "README");
  EXPECT_EQ(store.add("2", "README", "note"), "README 2");
  EXPECT_EQ(store.add("x", "../etc/passwd", "note"), "-etc-passwd");
  EXPECT_EQ(readText(noteFolder("note") / "report 2.pdf"), "2");
}

TEST_F(AttachmentStoreTest, AddingAFileInheritsItsName) {
  writeText(dir / "in" / "Scan:1.png", "scan");
  EXPECT_EQ(store.add(dir / "in" / "Scan:1.png", "note"), "Scan-1.png");
  EXPECT_EQ(readText(noteFolder("note") / "Scan-1.png"), "scan");
}

TEST_F(AttachmentStoreTest, BatchNamesAreUniqueByKeyAgainstFolderAndRows) {
  addAttachmentRow("note", "gone.png", /*deleted=*/true);
  writeText(noteFolder("note") / "present.txt", "p");
  auto names = store.addBatch({{"a.png", "1", std::nullopt},
                               {"A.PNG", "2", std::nullopt},
                               {"gone.png", "3", std::nullopt},
                               {"Present.TXT", "4", std::nullopt}},
                              "note");
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "A 2.PNG", "gone 2.png", "Present 2.TXT"}));
  EXPECT_EQ(listing(noteFolder("note")),
            (std::vector<std::string>{"A 2.PNG", "Present 2.TXT", "a.png", "gone 2.png", "present.txt"}));
  EXPECT_TRUE(batchRows(database).empty());
  EXPECT_TRUE(listing(store.files().staging()).empty());
}

TEST_F(AttachmentStoreTest, GuardedBatchChecksNoteAndSourceContent) {
  writeText(noteFolder("note") / "photo.png", "original");
  addAttachmentRow("note", "photo.png");
  AttachmentSourceGuard guard{"photo.png", crypto::sha256Hex("original"), 1000, 1};
  EXPECT_EQ(store.addBatch({{"photo edited.png", "edited", std::nullopt}}, "note", guard),
            std::vector<std::string>{"photo edited.png"});

  auto refused = [&](const AttachmentSourceGuard& g, const std::string& noteId = "note") {
    try {
      (void)store.addBatch({{"x.png", "x", std::nullopt}}, noteId, g);
    } catch (const AttachmentSourceGuard::Failure&) {
      return true;
    }
    return false;
  };
  AttachmentSourceGuard stale = guard;
  stale.expectedNoteRevision = 2;
  EXPECT_TRUE(refused(stale));
  AttachmentSourceGuard otherContent = guard;
  otherContent.plaintextSHA256 = crypto::sha256Hex("something else");
  EXPECT_TRUE(refused(otherContent));
  AttachmentSourceGuard noRow = guard;
  noRow.filename = "edited.png";
  writeText(noteFolder("note") / "edited.png", "original");
  EXPECT_TRUE(refused(noRow));
  writeText(noteFolder("note") / "photo.png", "changed!");
  EXPECT_TRUE(refused(guard));
  EXPECT_FALSE(stdfs::exists(noteFolder("note") / "x.png"));
  EXPECT_TRUE(listing(store.files().staging()).empty());

  EXPECT_EQ(testing::expectError<StoreError>([&] {
              (void)store.addBatch({{"x.png", "x", std::nullopt}}, "missing", guard);
            }),
            StoreError::noteNotFound("missing"));
}

TEST_F(AttachmentStoreTest, CopyRenameAndDeleteResolveRegularFilesOnly) {
  writeText(noteFolder("note") / "a.txt", "A");
  writeText(noteFolder("other") / "a.txt", "taken");
  writeText(dir / "outside.txt", "secret");
  stdfs::create_symlink(dir / "outside.txt", noteFolder("note") / "link.txt");
  stdfs::create_directories(noteFolder("note") / "folder");

  EXPECT_EQ(store.copy("a.txt", "note", "other"), "a 2.txt");
  EXPECT_EQ(readText(noteFolder("other") / "a 2.txt"), "A");

  EXPECT_EQ(store.rename("a.txt", "b:c.txt", "note"), "b-c.txt");
  EXPECT_EQ(readText(noteFolder("note") / "b-c.txt"), "A");
  EXPECT_TRUE(stdfs::exists(noteFolder("note") / "a.txt"));  // the old name stays until pruned
  // Only the letter case changes: the name is the file's own, so the next one is taken.
  EXPECT_EQ(store.rename("a.txt", "A.txt", "note"), "A 2.txt");

  store.remove("b-c.txt", "note");
  EXPECT_FALSE(stdfs::exists(noteFolder("note") / "b-c.txt"));

  for (const std::string name : {"link.txt", "folder", "missing.txt", "../note/a.txt"}) {
    SCOPED_TRACE(name);
    FileError expected(FileError::Kind::invalidFilename, name);
    EXPECT_THROW((void)store.copy(name, "note", "other"), FileError);
    EXPECT_THROW((void)store.rename(name, "new.txt", "note"), FileError);
    EXPECT_THROW(store.remove(name, "note"), FileError);
    EXPECT_EQ(store.url(name, "note"), std::nullopt);
  }
  EXPECT_EQ(readText(dir / "outside.txt"), "secret");
}

TEST_F(AttachmentStoreTest, EveryFileOperationGoesThroughTheFileSystemHandedIn) {
  MemoryFileSystem disk;
  const stdfs::path root = "/library/Attachments";
  disk.makeFolders(root);
  AttachmentStore onDisk(AttachmentFiles(root, database, disk), database);

  EXPECT_EQ(onDisk.add("A", "a.txt", "note"), "a.txt");
  EXPECT_EQ(onDisk.copy("a.txt", "note", "other"), "a.txt");
  EXPECT_EQ(onDisk.rename("a.txt", "b.txt", "note"), "b.txt");
  EXPECT_EQ(onDisk.url("B.txt", "note"), root / "note" / "b.txt");
  onDisk.remove("a.txt", "note");
  EXPECT_EQ(disk.list(root / "note"), std::vector<std::string>{"b.txt"});
  EXPECT_EQ(disk.readFile(root / "note" / "b.txt"), "A");
  EXPECT_EQ(disk.readFile(root / "other" / "a.txt"), "A");
  EXPECT_EQ(onDisk.url("a.txt", "note"), std::nullopt);
  EXPECT_FALSE(stdfs::exists("/library"));
}

TEST_F(AttachmentStoreTest, UrlFindsAFileByKeyAndRefusesLockedNotes) {
  writeText(noteFolder("note") / "Photo.JPG", "p");
  EXPECT_EQ(store.url("Photo.JPG", "note"), noteFolder("note") / "Photo.JPG");
  EXPECT_EQ(store.url("photo.jpg", "note"), noteFolder("note") / "Photo.JPG");
  EXPECT_EQ(store.url("Photo.JPG", "missing-note"), std::nullopt);
  EXPECT_EQ(store.url("Photo.JPG", ".hidden"), std::nullopt);

  execute("UPDATE note SET isLocked = 1 WHERE id = 'note'");
  EXPECT_EQ(store.url("Photo.JPG", "note"), std::nullopt);
  EXPECT_EQ(testing::expectError<StoreError>([&] { (void)store.add("x", "x.png", "note"); }),
            StoreError::noteLocked("note"));
}

TEST_F(AttachmentStoreTest, NoteBeingLockedRefusesChanges) {
  execute("INSERT INTO privacy_transition (noteId, targetLocked, filenames) VALUES ('note', 1, '[]')");
  EXPECT_THROW((void)store.add("x", "x.png", "note"), NotePrivacyError);
  EXPECT_THROW((void)store.addBatch({{"x.png", "x", std::nullopt}}, "note"), NotePrivacyError);
  EXPECT_FALSE(stdfs::exists(noteFolder("note")));
}

TEST_F(AttachmentStoreTest, LeftoverBatchIsRecoveredOnceThenTheOperationSucceeds) {
  const std::string id = AttachmentFiles::newBatchID();
  execute(
      "INSERT INTO staging_batch (id, noteId, replacing, filenames, createdAt)\n"
      "VALUES (?, 'note', 0, '[\"left.png\"]', '2024-01-01 00:00:00.000')",
      {id});
  writeText(store.files().staging() / id / ".lock", "");
  writeText(store.files().staging() / id / "note" / "left.png", "left");
  EXPECT_EQ(store.add("x", "x.png", "note"), "x.png");
  EXPECT_EQ(listing(noteFolder("note")), (std::vector<std::string>{"left.png", "x.png"}));
  EXPECT_TRUE(batchRows(database).empty());
}

TEST_F(AttachmentStoreTest, BatchThatRecoveryCannotFinishFailsTheOperation) {
  const std::string id = AttachmentFiles::newBatchID();
  execute(
      "INSERT INTO staging_batch (id, noteId, replacing, filenames, createdAt)\n"
      "VALUES (?, 'note', 0, '[\"left.png\"]', '2024-01-01 00:00:00.000')",
      {id});
  writeText(store.files().staging() / id / ".lock", "");
  writeText(store.files().staging() / id / "note" / "left.png", "left");
  stdfs::create_directories(noteFolder("note") / "left.png" / "inner");  // the rename cannot succeed
  try {
    (void)store.add("x", "x.png", "note");
    ADD_FAILURE() << "expected the recovery failure";
  } catch (const FileWriteError& error) {
    EXPECT_EQ(error.description(), "The note's pending attachments could not be recovered.");
    EXPECT_EQ(error.path, noteFolder("note"));
  }

  // A batch another process is writing refuses at once.
  auto holder = BatchLock::acquire(store.files().staging() / id / ".lock", 1);
  ASSERT_TRUE(holder);
  EXPECT_EQ(testing::expectError<FileError>([&] { (void)store.add("x", "x.png", "note"); }),
            FileError(FileError::Kind::batchLocked));
}

TEST_F(AttachmentStoreTest, UsableNameIsTheStoresOwn) {
  EXPECT_EQ(AttachmentStore::usableName("a:b"), "a-b");
  EXPECT_EQ(AttachmentStore::usableName(""), "file");
}

}  // namespace
}  // namespace ravo
