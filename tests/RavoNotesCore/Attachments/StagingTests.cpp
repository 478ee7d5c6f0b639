#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Attachments/BatchLock.h"
#include "RavoNotesCore/Attachments/FileWriteError.h"
#include "RavoNotesCore/Attachments/internal/StepProbe.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

namespace stdfs = std::filesystem;
using testing::readText;
using testing::TemporaryDirectory;
using testing::writeText;

std::vector<std::string> listing(const stdfs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (stdfs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool filesystemKeepsUserAttributes(const stdfs::path& folder) {
  stdfs::path probe = folder / ".xattr-probe";
  writeText(probe, "");
  bool ok = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  stdfs::remove(probe);
  return ok;
}

class StagingTest : public ::testing::Test {
 protected:
  TemporaryDirectory dir;
  AttachmentFiles files{dir / "Attachments", AppDatabase::inMemory()};
};

template <typename Body>
void expectFileError(Body body, AttachmentFiles::FileError expected) {
  const auto error = testing::expectError<AttachmentFiles::FileError>(body);
  EXPECT_EQ(error, expected) << error.description();
}

TEST_F(StagingTest, StagedNamesEscapePercentOnly) {
  EXPECT_EQ(AttachmentFiles::stagedName("a%b.png"), "a%25b.png");
  EXPECT_EQ(AttachmentFiles::decodeStagedName("a%25b.png"), "a%b.png");
  EXPECT_EQ(AttachmentFiles::decodeStagedName("a%2525b"), "a%25b");
  EXPECT_EQ(AttachmentFiles::decodeStagedName("%2%25"), "%2%");
}

TEST_F(StagingTest, InvalidNamesAreRefusedBeforeAnythingIsCreated) {
  using Kind = AttachmentFiles::FileError::Kind;
  const std::string longWithPercent = std::string(253, 'a') + "%";  // 254 bytes, staged as 256
  struct Row {
    std::string noteId;
    std::vector<std::string> names;
    AttachmentFiles::FileError expected;
  };
  const std::vector<Row> rows = {
      {"note", {""}, {Kind::invalidFilename, ""}},
      {"note", {"."}, {Kind::invalidFilename, "."}},
      {"note", {".."}, {Kind::invalidFilename, ".."}},
      {"note", {"a/b"}, {Kind::invalidFilename, "a/b"}},
      {"note", {std::string("a\0b", 3)}, {Kind::invalidFilename, std::string("a\0b", 3)}},
      {"note", {std::string(256, 'x')}, {Kind::invalidFilename, std::string(256, 'x')}},
      {"note", {longWithPercent}, {Kind::invalidFilename, longWithPercent}},
      {"note", {"Photo.PNG", "photo.png"}, {Kind::duplicateFilename, "photo.png"}},
      {"note", {"caf\xC3\xA9", "cafe\xCC\x81"}, {Kind::duplicateFilename, "cafe\xCC\x81"}},
      {"..", {"a.png"}, {Kind::invalidFilename, ".."}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected.description());
    std::vector<ImportedAttachment> attachments;
    for (const auto& name : row.names) attachments.push_back({name, "x", std::nullopt});
    expectFileError([&] { (void)files.stage(attachments, row.noteId); }, row.expected);
    expectFileError([&] { (void)files.stageFiles(row.names, row.noteId, [](auto&&, auto&&) {}); }, row.expected);
    EXPECT_FALSE(stdfs::exists(files.staging()));
  }
  EXPECT_NO_THROW(AttachmentFiles::validateFilename(std::string(255, 'x')));
}

TEST_F(StagingTest, EmptyListMakesNoFolderAndNoLock) {
  auto batch = files.stage({}, "note");
  EXPECT_TRUE(AttachmentFiles::isUUID(batch.batchID));
  EXPECT_EQ(batch.batchID, [&] {
    std::string upper = batch.batchID;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    return upper;
  }());
  EXPECT_FALSE(batch.lock);
  EXPECT_FALSE(batch.replacing);
  EXPECT_FALSE(stdfs::exists(files.staging()));
  files.discard(batch);
  EXPECT_NE(files.stage({}, "note").batchID, batch.batchID);
}

TEST_F(StagingTest, StageWritesFilesUnderTheHeldLockAndDiscardRemovesThem) {
  auto batch = files.stage({{"a%b.png", "one", std::nullopt}, {"B.txt", "two", std::nullopt}}, "note");
  const stdfs::path folder = files.staging() / batch.batchID;
  ASSERT_EQ(batch.count(), 2u);
  EXPECT_EQ(batch.entries[0].filename, "a%b.png");
  EXPECT_EQ(batch.entries[0].path, folder / "note" / "a%25b.png");
  EXPECT_EQ(readText(batch.entries[0].path), "one");
  EXPECT_EQ(readText(batch.entries[1].path), "two");
  EXPECT_EQ(batch.names(), (std::vector<std::string>{"a%b.png", "B.txt"}));
  EXPECT_EQ(listing(folder), (std::vector<std::string>{".lock", "note"}));

  // Another holder cannot take the batch while it is alive.
  ASSERT_TRUE(batch.lock && batch.lock->isHeld());
  EXPECT_EQ(BatchLock::acquire(folder / ".lock", 1), nullptr);

  files.discard(batch);
  EXPECT_FALSE(stdfs::exists(folder));
  EXPECT_FALSE(batch.lock->isHeld());
  files.discard(batch);  // a second discard is harmless
}

TEST_F(StagingTest, FailingWriterDiscardsTheWholeBatch) {
  stdfs::path firstPath;
  EXPECT_THROW((void)files.stageFiles({"a", "b", "c"}, "note",
                                      [&](const std::string& name, const stdfs::path& file) {
                                        if (name == "b") throw std::runtime_error("disk full");
                                        writeText(file, name);
                                        firstPath = file;
                                      }),
               std::runtime_error);
  ASSERT_FALSE(firstPath.empty());
  EXPECT_FALSE(stdfs::exists(firstPath.parent_path().parent_path()));
  EXPECT_TRUE(listing(files.staging()).empty());
}

TEST_F(StagingTest, WriterThatCreatesNoFileFailsTheBatch) {
  EXPECT_THROW((void)files.stageFiles({"a"}, "note", [](auto&&, auto&&) {}), std::system_error);
  EXPECT_TRUE(listing(files.staging()).empty());
}

TEST_F(StagingTest, StageCopyCopiesVisibleFilesAndRecordsFailures) {
  writeText(files.directory("src") / ".DS_Store", "x");
  EXPECT_FALSE(files.stageCopy("src", "dst"));
  EXPECT_FALSE(stdfs::exists(files.staging()));
  EXPECT_FALSE(files.stageCopy("missing", "dst"));

  writeText(files.directory("src") / "a.txt", "A");
  writeText(files.directory("src") / "b.txt", "B");
  writeText(files.directory("src") / "c%.txt", "C");
  // The second file vanishes while the first is copied.
  attachments::internal::setStepProbe([&](std::string_view step) {
    if (step == "copied-file") stdfs::remove(files.directory("src") / "b.txt");
  });
  auto batch = files.stageCopy("src", "dst");
  attachments::internal::setStepProbe(nullptr);
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->noteId, "dst");
  ASSERT_EQ(batch->count(), 2u);
  EXPECT_EQ(batch->entries[0].filename, "a.txt");
  EXPECT_EQ(batch->entries[1].filename, "c%.txt");
  EXPECT_EQ(readText(batch->entries[1].path), "C");
  EXPECT_EQ(batch->entries[1].path.filename(), "c%25.txt");
  EXPECT_EQ(batch->recordedNames, (std::vector<std::string>{"a.txt", "b.txt", "c%.txt"}));
  EXPECT_EQ(batch->copySource, "src");
  EXPECT_EQ(readText(files.staging() / batch->batchID / "copy-source"), "src");
  EXPECT_TRUE(files.isCopySource("src"));
  EXPECT_FALSE(files.isCopySource("dst"));
  EXPECT_TRUE(files.hasStagedFiles("dst"));
  files.discard(*batch);
  EXPECT_FALSE(files.isCopySource("src"));
  EXPECT_FALSE(files.hasStagedFiles("dst"));
}

TEST_F(StagingTest, StageCopyTakesOnlyRegularFiles) {
  writeText(dir / "outside.txt", "secret");
  stdfs::create_directories(files.directory("src") / "folder");
  stdfs::create_symlink(dir / "outside.txt", files.directory("src") / "link.txt");
  writeText(files.directory("src") / "real.txt", "R");
  auto batch = files.stageCopy("src", "dst");
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->count(), 1u);
  EXPECT_EQ(batch->entries[0].filename, "real.txt");
  EXPECT_EQ(batch->recordedNames, std::vector<std::string>{"real.txt"});
  EXPECT_FALSE(batch->copySource);
  files.discard(*batch);
}

TEST_F(StagingTest, StagingQuestionsLookOnlyAtUuidFolders) {
  writeText(files.staging() / "tmp" / "note" / "x", "x");
  writeText(files.staging() / "tmp" / "copy-source", "note");
  EXPECT_FALSE(files.hasStagedFiles("note"));
  EXPECT_FALSE(files.isCopySource("note"));

  const std::string id = "0a1b2c3d-0000-4000-8000-00000000000a";  // lower case counts too
  writeText(files.staging() / id / "note" / "x", "x");
  writeText(files.staging() / id / "copy-source", "source\n");
  EXPECT_TRUE(files.hasStagedFiles("note"));
  EXPECT_TRUE(files.isCopySource("source"));
  EXPECT_FALSE(AttachmentFiles::isUUID("0a1b2c3d-0000-4000-8000-00000000000"));
  EXPECT_FALSE(AttachmentFiles::isUUID("0a1b2c3d_0000-4000-8000-00000000000a"));
}

TEST_F(StagingTest, CopySourceReadRefusesALink) {
  const std::string id = "0A1B2C3D-0000-4000-8000-00000000000A";
  writeText(dir / "elsewhere", "source");
  stdfs::create_directories(files.staging() / id);
  stdfs::create_symlink(dir / "elsewhere", files.staging() / id / "copy-source");
  EXPECT_FALSE(files.isCopySource("source"));
}

TEST_F(StagingTest, QuarantineIsInheritedOrDefaulted) {
  stdfs::create_directories(files.root());
  if (!filesystemKeepsUserAttributes(files.root())) GTEST_SKIP() << "no user extended attributes here";
  writeText(dir / "downloaded.pdf", "pdf");
  const std::string own = R"({"agentName":"Browser"})";
  ASSERT_EQ(
      ::setxattr((dir / "downloaded.pdf").c_str(), AttachmentFiles::quarantineAttributeName, own.data(), own.size(), 0),
      0);
  writeText(dir / "plain.txt", "t");
  ASSERT_EQ(::setxattr((dir / "plain.txt").c_str(), "user.xdg.origin.url", "https://example.org/p", 21, 0), 0);

  auto batch = files.stage(
      {{"a.pdf", "1", dir / "downloaded.pdf"}, {"b.txt", "2", dir / "plain.txt"}, {"c.txt", "3", std::nullopt}},
      "note");
  EXPECT_EQ(files.quarantineProperties(batch.entries[0].path), own);
  auto inherited = files.quarantineProperties(batch.entries[1].path);
  ASSERT_TRUE(inherited);
  EXPECT_NE(inherited->find("\"originURL\":\"https://example.org/p\""), std::string::npos);
  EXPECT_NE(inherited->find("\"agentName\":\"Ravo Notes\""), std::string::npos);
  auto defaults = files.quarantineProperties(batch.entries[2].path);
  ASSERT_TRUE(defaults);
  EXPECT_NE(defaults->find("\"agentBundleIdentifier\":\"com.quartzfieldhen.quendrel\""), std::string::npos);
  files.discard(batch);
}

TEST_F(StagingTest, MovingIntoPlaceDecodesNamesAndCountsFailures) {
  const std::string id = AttachmentFiles::newBatchID();
  writeText(files.staging() / id / "note" / "a%25b.png", "new a");
  writeText(files.staging() / id / "note" / "blocked.txt", "new b");
  stdfs::create_directories(files.directory("note") / "blocked.txt" / "inner");  // a folder in the way
  auto entries = files.listStaged(id, "note");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(files.moveIntoPlace(entries, "note"), 1);
  EXPECT_EQ(readText(files.directory("note") / "a%b.png"), "new a");
  EXPECT_TRUE(stdfs::exists(files.staging() / id / "note" / "blocked.txt"));
  EXPECT_EQ(files.moveIntoPlace({}, "note"), 0);
}

TEST_F(StagingTest, ListingSkipsEntriesThatAreNotRegularFiles) {
  const std::string id = AttachmentFiles::newBatchID();
  writeText(dir / "outside", "x");
  stdfs::create_directories(files.staging() / id / "note" / "sub");
  stdfs::create_symlink(dir / "outside", files.staging() / id / "note" / "link.png");
  writeText(files.staging() / id / "note" / "ok.png", "ok");
  auto entries = files.listStaged(id, "note");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].filename, "ok.png");
}

TEST_F(StagingTest, RemoveStaleKeepsNamesByKey) {
  writeText(files.directory("note") / "A.PNG", "a");
  writeText(files.directory("note") / "old.pdf", "o");
  writeText(files.directory("note") / ".hidden", "h");
  EXPECT_EQ(files.removeStale("note", {"a.png"}), 0);
  EXPECT_EQ(listing(files.directory("note")), (std::vector<std::string>{"A.PNG"}));
  EXPECT_EQ(files.removeStale("note", {}), 0);
  EXPECT_TRUE(listing(files.directory("note")).empty());
  EXPECT_EQ(files.removeStale("missing", {}), 0);  // an absent folder is fine
}

TEST_F(StagingTest, CopyRepairFetchesWhatIsMissing) {
  const std::string id = AttachmentFiles::newBatchID();
  writeText(files.directory("src") / "a.txt", "A");
  writeText(files.directory("src") / "b.txt", "B");
  writeText(files.directory("src") / "c.txt", "C");
  writeText(files.staging() / id / "dst" / "a.txt", "staged A");
  writeText(files.directory("dst") / "B.TXT", "placed B");
  writeText(files.staging() / id / "copy-source", "src");
  EXPECT_EQ(files.repairCopy(id, "dst", " src\n", {"a.txt", "b.txt", "c.txt", "gone.txt"}), 0);
  EXPECT_EQ(listing(files.staging() / id / "dst"), (std::vector<std::string>{"a.txt", "c.txt"}));
  EXPECT_EQ(readText(files.staging() / id / "dst" / "a.txt"), "staged A");
  EXPECT_EQ(readText(files.staging() / id / "dst" / "c.txt"), "C");
  EXPECT_FALSE(stdfs::exists(files.staging() / id / "copy-source"));
  // An unusable source id does nothing.
  writeText(files.staging() / id / "copy-source", "../x");
  EXPECT_EQ(files.repairCopy(id, "dst", "../x", {"z.txt"}), 0);
  EXPECT_TRUE(stdfs::exists(files.staging() / id / "copy-source"));
}

TEST(BatchLockTest, ReleaseIsIdempotentAndRetriesAreBounded) {
  TemporaryDirectory dir;
  auto first = BatchLock::acquire(dir / ".lock", 1);
  ASSERT_TRUE(first);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(BatchLock::acquire(dir / ".lock", 3), nullptr);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(20));
  first->release();
  first->release();
  EXPECT_FALSE(first->isHeld());
  auto second = BatchLock::acquire(dir / ".lock", 1);
  EXPECT_TRUE(second);
  EXPECT_EQ(stdfs::status(dir / ".lock").permissions() & stdfs::perms::all,
            stdfs::perms::owner_read | stdfs::perms::owner_write);
}

TEST(BatchLockTest, LockFileThatCannotBeOpenedThrowsWithItsPath) {
  TemporaryDirectory dir;
  stdfs::create_symlink(dir / "elsewhere", dir / ".lock");
  try {
    (void)BatchLock::acquire(dir / ".lock", 1);
    ADD_FAILURE() << "expected an error";
  } catch (const FileWriteError& error) {
    EXPECT_EQ(error.path, dir / ".lock");
  }
  try {
    (void)BatchLock::acquire(dir / "missing" / ".lock", 1);
    ADD_FAILURE() << "expected an error";
  } catch (const FileWriteError& error) {
    EXPECT_EQ(error.path, dir / "missing" / ".lock");
  }
}

}  // namespace
}  // namespace ravo
