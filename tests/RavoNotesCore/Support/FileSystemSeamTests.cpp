#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <system_error>

#include "RavoNotesCore/Support/FileSystem.h"
#include "TestSupport/FakeClock.h"
#include "TestSupport/FaultInjectingFileSystem.h"
#include "TestSupport/MemoryFileSystem.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using testing::FaultInjectingFileSystem;
using testing::MemoryFileSystem;
using testing::TemporaryDirectory;
using Op = FileSystem::Operation;

// The errno a call throws, or 0.
int errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::system_error& error) {
    return error.code().value();
  }
  return 0;
}

// Every name below `folder` with the file's bytes, or "/" for a folder.
std::map<std::string, std::string> treeOf(FileSystem& files, const std::filesystem::path& folder,
                                          const std::string& prefix = "") {
  std::map<std::string, std::string> tree;
  for (const std::string& name : files.list(folder)) {
    std::string key = prefix + name;
    if (files.status(folder / name)->isDirectory()) {
      tree[key] = "/";
      tree.merge(treeOf(files, folder / name, key + "/"));
    } else {
      tree[key] = files.readFile(folder / name);
    }
  }
  return tree;
}

// The in-memory file system must answer every call as the real one does: each
// step runs on both, and the errors and the trees must agree.
TEST(FileSystemSeamTest, MemoryFileSystemAnswersAsTheRealOne) {
  struct Step {
    const char* what;
    std::function<void(FileSystem&, const std::filesystem::path&)> run;
  };
  const std::vector<Step> steps = {
      {"make folder", [](FileSystem& f, auto& r) { f.makeFolder(r / "a"); }},
      {"make it again", [](FileSystem& f, auto& r) { f.makeFolder(r / "a"); }},
      {"make below a missing folder", [](FileSystem& f, auto& r) { f.makeFolder(r / "missing/b"); }},
      {"new file", [](FileSystem& f, auto& r) { f.writeNewFile(r / "a/x", "one"); }},
      {"new file again", [](FileSystem& f, auto& r) { f.writeNewFile(r / "a/x", "two"); }},
      {"file as folder", [](FileSystem& f, auto& r) { f.makeFolder(r / "a/x/y"); }},
      {"read a folder", [](FileSystem& f, auto& r) { (void)f.readFile(r / "a"); }},
      {"read a missing file", [](FileSystem& f, auto& r) { (void)f.readFile(r / "a/nothing"); }},
      {"read over the limit", [](FileSystem& f, auto& r) { (void)f.readFile(r / "a/x", 2); }},
      {"write over a folder",
       [](FileSystem& f, auto& r) { (void)f.open(r / "a", FileSystem::OpenMode::createOrTruncate); }},
      {"open missing to write",
       [](FileSystem& f, auto& r) { (void)f.open(r / "b", FileSystem::OpenMode::writeExisting); }},
      {"append in place",
       [](FileSystem& f, auto& r) { f.open(r / "a/x", FileSystem::OpenMode::writeExisting)->write("ON"); }},
      {"read, write, seek and truncate in place",
       [](FileSystem& f, auto& r) {
         auto file = f.open(r / "a/x", FileSystem::OpenMode::readWrite);
         char head[2] = {};
         if (file->read(head, 2) != 2 || head[0] != 'O') throw std::runtime_error("read");
         file->seek(5);
         file->write("!");
         file->truncate(4);
         file->seek(0);
         file->write("o");
       }},
      {"open missing to read and write",
       [](FileSystem& f, auto& r) { (void)f.open(r / "b", FileSystem::OpenMode::readWrite); }},
      {"exclusive rename onto a file",
       [](FileSystem& f, auto& r) {
         f.writeNewFile(r / "a/y", "y");
         f.renameExclusive(r / "a/y", r / "a/x");
       }},
      {"rename replaces", [](FileSystem& f, auto& r) { f.rename(r / "a/y", r / "a/x"); }},
      {"link", [](FileSystem& f, auto& r) { f.link(r / "a/x", r / "a/z"); }},
      {"link onto a name", [](FileSystem& f, auto& r) { f.link(r / "a/x", r / "a/z"); }},
      {"link a folder", [](FileSystem& f, auto& r) { f.link(r / "a", r / "b"); }},
      {"link count",
       [](FileSystem& f, auto& r) {
         if (f.status(r / "a/z")->linkCount != 2) throw std::system_error(EDOM, std::generic_category());
       }},
      {"remove a full folder", [](FileSystem& f, auto& r) { f.removeFolder(r / "a"); }},
      {"unlink a folder", [](FileSystem& f, auto& r) { f.unlink(r / "a"); }},
      {"rename a folder into itself", [](FileSystem& f, auto& r) { f.rename(r / "a", r / "a/inner"); }},
      {"rename a file over a folder",
       [](FileSystem& f, auto& r) {
         f.makeFolder(r / "c");
         f.rename(r / "a/z", r / "c");
       }},
      {"rename a folder over a file", [](FileSystem& f, auto& r) { f.rename(r / "c", r / "a/z"); }},
      {"rename a folder over an empty one",
       [](FileSystem& f, auto& r) {
         f.makeFolder(r / "d");
         f.rename(r / "d", r / "c");
       }},
      {"make folders", [](FileSystem& f, auto& r) { (void)f.makeFolders(r / "e/f/g"); }},
      {"make folders through a file", [](FileSystem& f, auto& r) { (void)f.makeFolders(r / "a/x/g"); }},
      {"atomic write", [](FileSystem& f, auto& r) { f.writeFileAtomically(r / "e/f/settings", "{}"); }},
      {"copy", [](FileSystem& f, auto& r) { f.copyFile(r / "a/x", r / "e/copy"); }},
      {"copy onto a name", [](FileSystem& f, auto& r) { f.copyFile(r / "a/x", r / "e/copy"); }},
      {"copy a folder", [](FileSystem& f, auto& r) { f.copyFile(r / "e", r / "e2"); }},
      {"list a file", [](FileSystem& f, auto& r) { (void)f.list(r / "a/x"); }},
      {"remove all",
       [](FileSystem& f, auto& r) {
         if (f.removeAll(r / "e") != 6) throw std::system_error(EDOM, std::generic_category());
       }},
      {"remove all of nothing",
       [](FileSystem& f, auto& r) {
         if (f.removeAll(r / "e") != 0) throw std::system_error(EDOM, std::generic_category());
       }},
  };
  TemporaryDirectory dir;
  MemoryFileSystem memory;
  memory.makeFolder("/root", 0700);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    int real = errorOf([&] { step.run(realFileSystem(), dir.path()); });
    int simulated = errorOf([&] { step.run(memory, "/root"); });
    EXPECT_EQ(simulated, real) << std::generic_category().message(real);
    EXPECT_EQ(treeOf(memory, "/root"), treeOf(realFileSystem(), dir.path()));
  }
}

TEST(FileSystemSeamTest, RealFileSystemRefusesSymbolicLinksAndMakesPrivateFiles) {
  TemporaryDirectory dir;
  FileSystem& files = realFileSystem();
  files.writeNewFile(dir / "secret", "s");
  std::filesystem::create_symlink(dir / "secret", dir / "link");
  EXPECT_EQ(errorOf([&] { (void)files.readFile(dir / "link"); }), ELOOP);
  EXPECT_EQ(errorOf([&] { files.writeNewFile(dir / "link", "x"); }), EEXIST);
  EXPECT_TRUE(files.status(dir / "link")->isSymbolicLink());
  EXPECT_TRUE(files.status(dir / "link", true)->isRegular());
  EXPECT_EQ(files.status(dir / "secret")->permissions & 077, 0u);
  (void)files.makeFolders(dir / "a/b");
  EXPECT_EQ(files.status(dir / "a/b")->permissions & 077, 0u);
  // A folder reached through a link is neither listed nor emptied through it.
  std::filesystem::create_directory_symlink(dir / "a", dir / "alias");
  EXPECT_EQ(errorOf([&] { (void)files.list(dir / "alias"); }), ENOTDIR);
  EXPECT_EQ(files.removeAll(dir / "alias"), 1u);
  EXPECT_TRUE(files.exists(dir / "a/b"));
}

TEST(FileSystemSeamTest, LocksAreExclusiveUntilDroppedOrPowerLost) {
  TemporaryDirectory dir;
  MemoryFileSystem memory;
  for (auto [files, path] :
       {std::pair<FileSystem*, std::filesystem::path>{&realFileSystem(), dir / "x.lock"}, {&memory, "/x.lock"}}) {
    auto first = files->tryLock(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(files->tryLock(path), nullptr);
    first.reset();
    EXPECT_NE(files->tryLock(path), nullptr);
  }
  auto held = memory.tryLock("/x.lock");
  memory.simulatePowerLoss();
  EXPECT_NE(memory.tryLock("/x.lock"), nullptr);
  held.reset();  // a lock from before the loss releases nothing of the new holder's
}

// What survives a power loss: the last synced bytes of every file under the
// names its folder held at its last sync.
TEST(FileSystemSeamTest, PowerLossKeepsOnlyWhatWasSynced) {
  struct Case {
    const char* what;
    std::function<void(FileSystem&)> run;
    std::map<std::string, std::string> after;
  };
  const std::vector<Case> cases = {
      {"unsynced new file vanishes",
       [](FileSystem& f) { f.open("/d/new", FileSystem::OpenMode::createNew)->write("x"); },
       {{"old", "old"}}},
      {"synced file, unsynced name vanishes", [](FileSystem& f) { f.writeNewFile("/d/new", "x"); }, {{"old", "old"}}},
      {"synced name, unsynced bytes: empty file",
       [](FileSystem& f) {
         f.open("/d/new", FileSystem::OpenMode::createNew)->write("x");
         f.syncFolder("/d");
       },
       {{"old", "old"}, {"new", ""}}},
      {"synced both",
       [](FileSystem& f) {
         f.writeNewFile("/d/new", "x");
         f.syncFolder("/d");
       },
       {{"old", "old"}, {"new", "x"}}},
      {"unsynced overwrite keeps the old bytes",
       [](FileSystem& f) { f.open("/d/old", FileSystem::OpenMode::createOrTruncate)->write("torn"); },
       {{"old", "old"}}},
      {"unsynced unlink comes back", [](FileSystem& f) { f.unlink("/d/old"); }, {{"old", "old"}}},
      {"synced unlink stays",
       [](FileSystem& f) {
         f.unlink("/d/old");
         f.syncFolder("/d");
       },
       {}},
      {"rename synced in the target only: both names",
       [](FileSystem& f) {
         f.makeFolder("/d/sub");
         f.syncFolder("/d");
         f.syncFolder("/d/sub");
         f.rename("/d/old", "/d/sub/moved");
         f.syncFolder("/d/sub");
       },
       {{"old", "old"}, {"sub/moved", "old"}}},
      {"atomic write is whole", [](FileSystem& f) { f.writeFileAtomically("/d/old", "new"); }, {{"old", "new"}}},
      {"folder never synced loses its files",
       [](FileSystem& f) {
         f.makeFolder("/d/sub");
         f.syncFolder("/d");
         f.writeNewFile("/d/sub/file", "x");
       },
       {{"old", "old"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem memory;
    memory.makeFolder("/d", 0700);
    memory.writeNewFile("/d/old", "old");
    memory.syncEverything();
    c.run(memory);
    memory.simulatePowerLoss();
    EXPECT_EQ(memory.filesBelow("/d"), c.after);
  }
}

TEST(FileSystemSeamTest, OpenFilesDieWithThePower) {
  MemoryFileSystem memory;
  auto file = memory.open("/f", FileSystem::OpenMode::createNew, 0600);
  memory.syncFolder("/");
  memory.simulatePowerLoss();
  EXPECT_EQ(errorOf([&] { file->write("x"); }), EIO);
  EXPECT_EQ(memory.filesBelow("/"), (std::map<std::string, std::string>{{"f", ""}}));
}

TEST(FileSystemSeamTest, FaultsHitTheChosenCallOnly) {
  MemoryFileSystem memory;
  FaultInjectingFileSystem faulty(memory);
  faulty.failOn(Op::syncFile, 2, ENOSPC);
  faulty.writeNewFile("/a", "a");
  EXPECT_EQ(errorOf([&] { faulty.writeNewFile("/b", "b"); }), ENOSPC);
  faulty.writeNewFile("/c", "c");
  EXPECT_FALSE(faulty.crashed());
  // A failed folder sync is an error of the atomic write, not a quiet success.
  faulty.reset();
  faulty.failOn(Op::syncFolder, 1);
  EXPECT_EQ(errorOf([&] { faulty.writeFileAtomically("/settings", "{}"); }), EIO);
}

// A crash at every call of an atomic write leaves the old file or the new one
// after a power loss, never a torn or missing one, and never a temporary file.
TEST(FileSystemSeamTest, AtomicWriteSurvivesAPowerLossAtEveryCall) {
  std::uint64_t total = 0;
  {
    MemoryFileSystem memory;
    memory.writeNewFile("/settings", "old");
    FaultInjectingFileSystem counting(memory);
    counting.writeFileAtomically("/settings", "new");
    total = counting.calls();
  }
  ASSERT_GT(total, 3u);
  for (std::uint64_t crash = 0; crash <= total; ++crash) {
    SCOPED_TRACE("crash after call " + std::to_string(crash));
    MemoryFileSystem memory;
    memory.writeNewFile("/settings", "old");
    memory.syncEverything();
    FaultInjectingFileSystem faulty(memory);
    faulty.crashAfter(crash);
    bool finished = errorOf([&] { faulty.writeFileAtomically("/settings", "new"); }) == 0;
    memory.simulatePowerLoss();
    auto files = memory.filesBelow("/");
    ASSERT_EQ(files.size(), 1u);
    if (finished) {
      EXPECT_EQ(files["settings"], "new");
    } else {
      EXPECT_TRUE(files["settings"] == "old" || files["settings"] == "new") << files["settings"];
    }
  }
}

TEST(FileSystemSeamTest, AccessLogNamesEveryCall) {
  MemoryFileSystem memory;
  memory.writeNewFile("/a", "x");
  (void)memory.readFile("/a");
  std::vector<MemoryFileSystem::Access> expected = {{Op::open, "/a"},      {Op::write, "/a"}, {Op::syncFile, "/a"},
                                                    {Op::closeFile, "/a"}, {Op::open, "/a"},  {Op::statusFile, "/a"},
                                                    {Op::read, "/a"},      {Op::read, "/a"},  {Op::closeFile, "/a"}};
  EXPECT_EQ(memory.log(), expected);
}

TEST(FakeClockTest, AdvancesBothReadingsAndLetsTheWallGoBack) {
  testing::FakeClock clock;
  auto wall = clock.now();
  auto monotonic = clock.monotonicNow();
  clock.advance(std::chrono::seconds(5));
  EXPECT_EQ(clock.now() - wall, std::chrono::seconds(5));
  EXPECT_EQ(clock.monotonicNow() - monotonic, std::chrono::seconds(5));
  clock.setWall(wall - std::chrono::hours(1));
  EXPECT_EQ(clock.monotonicNow() - monotonic, std::chrono::seconds(5));
  EXPECT_DOUBLE_EQ(secondsSince1970(clock.now()), 1767225600.0 - 3600.0);
}

}  // namespace
}  // namespace ravo
