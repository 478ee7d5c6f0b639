#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "RavoNotesCore/Attachments/AttachmentSourceGuard.h"
#include "RavoNotesCore/ChildProcess/ProcessRunner.h"
#include "RavoNotesCore/Support/FileOperationError.h"
#include "RavoNotesCore/Zip/PortableZIP.h"
#include "TestSupport/ChildRun.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TestSupport/ZipBuilder.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;
using Failure = PortableZIP::Failure;
using testing::TemporaryDirectory;
using testing::writeText;

const PortableZIP::Limits limits;  // what every caller passes

// Every item under `root`, relative, folders with a trailing "/", with the
// file contents: a whole tree compared at once.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> items;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      items[relative + "/"] = "";
    } else {
      items[relative] = testing::readText(entry.path());
    }
  }
  return items;
}

// What `unzip` makes of an archive: its test run's status, or none when the
// tool is missing here.
std::optional<ProcessRunner::Output> unzip(const std::vector<std::string>& arguments) {
  if (::access("/usr/bin/unzip", X_OK) != 0) return std::nullopt;
  return ProcessRunner::run("/usr/bin/unzip", arguments, {.timeout = std::chrono::seconds(60)});
}

class PortableZIPTest : public ::testing::Test {
 protected:
  fs::path source() const { return dir_ / "source"; }
  TemporaryDirectory dir_;
};

TEST_F(PortableZIPTest, RoundTripKeepsHiddenFilesAndEmptyFoldersInNameOrder) {
  std::string binary(1 << 20, '\0');
  std::mt19937 random(7);
  for (auto& byte : binary) byte = static_cast<char>(random());
  writeText(source() / "b.txt", "bee");
  writeText(source() / "a.txt", "ay");
  writeText(source() / ".hidden", "secret");
  writeText(source() / "nested" / "deeper" / "binary.bin", binary);
  writeText(source() / "nested" / "Ünïcode name.md", "é");
  writeText(source() / "zero", "");
  fs::create_directories(source() / "empty" / "inner-empty");

  const fs::path archive = dir_ / "backup.zip";
  PortableZIP::create(source(), archive, limits);
  EXPECT_EQ(snapshot(dir_.path()).count("backup.zip"), 1u);
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    EXPECT_EQ(entry.path().filename().string().rfind(".archive-", 0), std::string::npos) << "a temporary file stayed";
  }
  if (const auto tested = unzip({"-t", archive.string()})) {
    EXPECT_EQ(tested->status, 0) << tested->standardOutput;
    const auto listed = unzip({"-Z1", archive.string()});
    EXPECT_EQ(listed->standardOutput,
              ".hidden\na.txt\nb.txt\nempty/\nempty/inner-empty/\nnested/\nnested/deeper/\nnested/deeper/binary.bin\n"
              "nested/Ünïcode name.md\nzero\n");
  }

  const fs::path out = dir_ / "restored" / "here";
  PortableZIP::extract(archive, out, limits);
  EXPECT_EQ(snapshot(out), snapshot(source()));
  struct stat status {};
  ASSERT_EQ(::stat((out / "nested" / "deeper" / "binary.bin").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(PortableZIPTest, SourceTreesItRefusesLeaveNoArchive) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    PortableZIP::Limits limits;
    Failure::Kind kind;
  };
  const Case cases[] = {
      {"link deep inside",
       [](const fs::path& s) {
         writeText(s / "a" / "b" / "c.txt", "x");
         fs::create_symlink("c.txt", s / "a" / "b" / "link");
       },
       limits, Failure::Kind::symbolicLink},
      {"backslash in a name", [](const fs::path& s) { writeText(s / "a\\b", "x"); }, limits, Failure::Kind::unsafePath},
      {"line feed in a name", [](const fs::path& s) { writeText(s / "a\nb", "x"); }, limits, Failure::Kind::unsafePath},
      {"a pipe", [](const fs::path& s) { ASSERT_EQ(::mkfifo((s / "pipe").c_str(), 0600), 0); }, limits,
       Failure::Kind::unsafePath},
      {"one item too many",
       [](const fs::path& s) {
         writeText(s / "a", "");
         writeText(s / "d" / "b", "");
       },
       {.entries = 2},
       Failure::Kind::limitExceeded},
      {"file over its limit",
       [](const fs::path& s) { writeText(s / "big", "12345"); },
       {.fileBytes = 4},
       Failure::Kind::limitExceeded},
      {"files over the total",
       [](const fs::path& s) {
         writeText(s / "a", "123");
         writeText(s / "b", "123");
       },
       {.totalBytes = 5},
       Failure::Kind::limitExceeded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory dir;
    fs::create_directories(dir / "source");
    c.make(dir / "source");
    const auto error =
        testing::expectError<Failure>([&] { PortableZIP::create(dir / "source", dir / "out.zip", c.limits); });
    EXPECT_EQ(error.kind, c.kind);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.path().filename() != "source";
    EXPECT_EQ(files, 0u) << "neither the archive nor its temporary file may stay";
  }
}

TEST_F(PortableZIPTest, LimitsAreExactAndEmptyFilesAlwaysFit) {
  writeText(source() / "a", "");
  writeText(source() / "d" / "b", "");
  PortableZIP::create(source(), dir_ / "exact.zip", {.entries = 3, .fileBytes = 0, .totalBytes = 0});
  PortableZIP::extract(dir_ / "exact.zip", dir_ / "out", {.entries = 3, .fileBytes = 0, .totalBytes = 0});
  EXPECT_EQ(snapshot(dir_ / "out"), snapshot(source()));

  fs::create_symlink(source(), dir_ / "source-link");
  EXPECT_EQ(testing::expectError<Failure>([&] { PortableZIP::create(dir_ / "source-link", dir_ / "l.zip", limits); }),
            Failure(Failure::Kind::symbolicLink));
  writeText(dir_ / "existing.zip", "keep");
  const auto exists =
      testing::expectError<FileOperationError>([&] { PortableZIP::create(source(), dir_ / "existing.zip", limits); });
  EXPECT_EQ(exists.kind, FileOperationError::Kind::writeFileExists);
  EXPECT_EQ(testing::readText(dir_ / "existing.zip"), "keep");
}

TEST_F(PortableZIPTest, ArchivesItRefusesAreCheckedBeforeAnythingIsWritten) {
  using testing::ZipEntrySpec;
  auto file = [](std::string name, std::string data = "x") {
    return ZipEntrySpec{.name = std::move(name), .data = std::move(data)};
  };
  auto folder = [](std::string name) { return ZipEntrySpec{.name = std::move(name), .method = 0}; };
  ZipEntrySpec link = file("link", "target");
  link.externalAttributes = 0120777u << 16;
  ZipEntrySpec badCrc = file("bad", "data");
  badCrc.crc = 7;
  ZipEntrySpec bomb = file("bomb", std::string(100'000, 'b'));
  bomb.size = 10;
  ZipEntrySpec folderWithData = folder("d/");
  folderWithData.method = 0;
  folderWithData.data = "x";
  folderWithData.size = 1;
  struct Case {
    const char* name;
    std::vector<ZipEntrySpec> entries;
    PortableZIP::Limits limits;
    Failure::Kind kind;
  };
  const Case cases[] = {
      {"case and composition",
       {file("Notes/a\xcc\x88.md"), file("notes/\xc3\x84.md")},
       limits,
       Failure::Kind::duplicatePath},
      {"entry under a file", {file("a"), file("a/b")}, limits, Failure::Kind::duplicatePath},
      {"folder and file", {folder("a/"), file("a")}, limits, Failure::Kind::duplicatePath},
      {"link entry", {file("ok"), link}, limits, Failure::Kind::symbolicLink},
      {"wrong checksum", {file("ok"), badCrc}, limits, Failure::Kind::invalidChecksum},
      {"data past its declared size", {file("ok"), bomb}, limits, Failure::Kind::limitExceeded},
      {"folder claiming data", {folderWithData}, limits, Failure::Kind::unsafePath},
      {"parent part", {file("a/../b")}, limits, Failure::Kind::unsafePath},
      {"too many entries", {file("a"), file("b"), file("c")}, {.entries = 2}, Failure::Kind::limitExceeded},
      {"file over its limit", {file("a", "12345")}, {.fileBytes = 4}, Failure::Kind::limitExceeded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path archive = dir_ / "in.zip";
    writeText(archive, testing::buildZip(testing::ZipSpec{.entries = c.entries}));
    EXPECT_EQ(testing::expectError<Failure>([&] { PortableZIP::verify(archive, c.limits); }).kind, c.kind);
    const fs::path out = dir_ / "out";
    EXPECT_EQ(testing::expectError<Failure>([&] { PortableZIP::extract(archive, out, c.limits); }).kind, c.kind);
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(PortableZIPTest, TheExtractionFolderMustBeAnEmptyRealFolder) {
  writeText(source() / "a.txt", "a");
  const fs::path archive = dir_ / "a.zip";
  PortableZIP::create(source(), archive, limits);
  writeText(dir_ / "full" / "keep", "keep");
  fs::create_directories(dir_ / "empty");
  fs::create_symlink(dir_ / "empty", dir_ / "link");
  for (const auto& to : {dir_ / "full", dir_ / "link"}) {
    SCOPED_TRACE(to.string());
    EXPECT_EQ(testing::expectError<Failure>([&] { PortableZIP::extract(archive, to, limits); }).kind,
              Failure::Kind::nonemptyDestination);
  }
  EXPECT_EQ(testing::readText(dir_ / "full" / "keep"), "keep");
  PortableZIP::extract(archive, dir_ / "empty", limits);
  EXPECT_EQ(testing::readText(dir_ / "empty" / "a.txt"), "a");

  // A failure after the folder was taken removes it, even one that was there.
  fs::create_directories(dir_ / "empty2");
  testing::ZipEntrySpec bad{.name = "bad", .data = "data", .crc = 1};
  writeText(dir_ / "bad.zip", testing::buildZip(testing::ZipSpec{.entries = {bad}}));
  EXPECT_EQ(
      testing::expectError<Failure>([&] { PortableZIP::extract(dir_ / "bad.zip", dir_ / "empty2", limits); }).kind,
      Failure::Kind::invalidChecksum);
  EXPECT_FALSE(fs::exists(dir_ / "empty2"));
}

TEST_F(PortableZIPTest, CancellationLeavesNothingBehind) {
  writeText(source() / "a" / "one", std::string(300'000, 'a'));
  writeText(source() / "b" / "two", std::string(300'000, 'b'));
  PortableZIP::create(source(), dir_ / "whole.zip", limits);
  for (int after : {1, 4, 9}) {
    SCOPED_TRACE(after);
    int asked = 0;
    const auto cancel = [&] { return ++asked > after; };
    EXPECT_THROW(PortableZIP::create(source(), dir_ / "cancelled.zip", limits, cancel), CancellationError);
    asked = 0;
    EXPECT_THROW(PortableZIP::extract(dir_ / "whole.zip", dir_ / "out", limits, cancel), CancellationError);
    EXPECT_FALSE(fs::exists(dir_ / "out"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"source", "whole.zip"}));
  }
}

// ---- A kill during create: the child is this program, killed mid-write. ----

constexpr int kReportDescriptor = 3;
const char* const kFolderVariable = "RAVO_ZIP_KILL_FOLDER";

TEST(PortableZIPKillChild, Run) {
  const char* folder = std::getenv(kFolderVariable);
  if (folder == nullptr) GTEST_SKIP() << "runs only as the child of the kill test";
  int asked = 0;
  PortableZIP::create(fs::path(folder) / "source", fs::path(folder) / "backup.zip", limits, [&] {
    if (++asked == 20) {
      const char code = 'R';
      while (::write(kReportDescriptor, &code, 1) < 0 && errno == EINTR) {
      }
      for (;;) ::pause();
    }
    return false;
  });
}

TEST(PortableZIPKillTest, AKillDuringCreateLeavesNothingAtTheDestination) {
  TemporaryDirectory dir;
  for (int i = 0; i < 10; ++i) writeText(dir / "source" / ("f" + std::to_string(i)), std::string(200'000, 'z'));
  const auto report = testing::runChildUntilReport(
      "PortableZIPKillChild.Run", {std::string(kFolderVariable) + "=" + dir.path().string()}, kReportDescriptor, 'R');
  ASSERT_EQ(report.code, 'R');
  EXPECT_TRUE(WIFSIGNALED(report.status) && WTERMSIG(report.status) == SIGKILL);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "backup.zip")));
}

TEST(PortableZIPSlowTest, MoreThan65535EntriesUseZip64AndReadBack) {
  TemporaryDirectory dir("ravo-zip64", testing::memoryBackedTemporaryFolder());
  const fs::path source = dir / "source";
  for (int folder = 0; folder < 66; ++folder) {
    const fs::path sub = source / ("d" + std::to_string(folder));
    fs::create_directories(sub);
    for (int i = 0; i < 1000; ++i) {
      const int fd = ::open((sub / std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
  }
  PortableZIP::create(source, dir / "many.zip", limits);
  if (const auto tested = unzip({"-tq", (dir / "many.zip").string()})) {
    EXPECT_EQ(tested->status, 0) << tested->standardOutput << tested->standardError;
  }
  PortableZIP::extract(dir / "many.zip", dir / "out", limits);
  EXPECT_TRUE(fs::exists(dir / "out" / "d65" / "999"));
}

}  // namespace
}  // namespace ravo
