#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "LibraryLocationFixture.h"
#include "RavoNotesCore/Library/LegacyLibraryMove.h"
#include "RavoNotesCore/Library/LibraryLaunch.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;
using Kind = LegacyLibraryMove::Kind;
using testing::LibraryLocationFixture;
using testing::LogCapture;
using testing::readText;
using testing::writeText;

// A child process that stands for a running application or for a launch that
// dies half-way. The parent waits for its signal byte and can kill it.
class ChildProcess {
 public:
  template <typename Body>
  explicit ChildProcess(Body body) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::close(fds[0]);
      log::setSink([](log::Level, std::string_view, std::string_view) {});
      body(fds[1]);
      ::_exit(0);
    }
    ::close(fds[1]);
    readFd_ = fds[0];
  }
  ~ChildProcess() {
    kill();
    if (readFd_ >= 0) ::close(readFd_);
  }
  // Blocks until the child has written its signal byte; false if it exited first.
  bool waitForSignal() {
    char byte = 0;
    ssize_t n;
    do {
      n = ::read(readFd_, &byte, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1;
  }
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }
  static void signal(int fd) {
    char byte = 1;
    (void)!::write(fd, &byte, 1);
  }
  [[noreturn]] static void hang() {
    for (;;) ::pause();
  }

 private:
  pid_t pid_ = -1;
  int readFd_ = -1;
};

class LegacyLibraryMoveTest : public LibraryLocationFixture {
 protected:
  fs::path lockFile() const { return legacyFolder() / "app.sock.lock"; }

  void makeLegacyLibrary() const {
    makeFolder(legacyFolder() / "Journal");
    writeText(legacyFolder() / "Quendrel.sqlite", "database");
  }
  void expectLegacyLibraryIntact(const fs::path& where) const {
    EXPECT_EQ(readText(where / "Quendrel.sqlite"), "database");
    EXPECT_TRUE(fs::is_directory(where / "Journal"));
  }
  LibraryLaunch launch(const AppPaths::RenameFunction& rename = &AppPaths::exclusiveRename) const {
    AppPaths::LaunchRequest launchRequest = request();
    launchRequest.movesLegacyLibrary = true;
    launchRequest.rename = rename;
    return AppPaths::resolveLaunch(launchRequest);
  }
};

TEST_F(LegacyLibraryMoveTest, NothingToMove) {
  EXPECT_EQ(AppPaths::moveLegacyLibraryIfNeeded(productionLibrary(), &AppPaths::exclusiveRename),
            LegacyLibraryMove::of(Kind::notNeeded));
  LibraryLaunch result = launch();
  EXPECT_EQ(result.legacyMove, LegacyLibraryMove::of(Kind::notNeeded));
  EXPECT_EQ(result.paths.root(), productionLibrary().root());
  EXPECT_TRUE(result.createsLibraryFolder);
  // Not a production-named library: no legacy sibling at all.
  makeLegacyLibrary();
  EXPECT_EQ(AppPaths::moveLegacyLibraryIfNeeded(devLibrary(), &AppPaths::exclusiveRename),
            LegacyLibraryMove::of(Kind::notNeeded));
}

TEST_F(LegacyLibraryMoveTest, MovesTheOnlyOldFolder) {
  makeLegacyLibrary();
  LogCapture capture;
  LibraryLaunch result = launch();
  EXPECT_EQ(result.legacyMove, LegacyLibraryMove::of(Kind::moved));
  EXPECT_EQ(result.paths.root(), productionLibrary().root());
  EXPECT_FALSE(fs::exists(legacyFolder()));
  expectLegacyLibraryIntact(productionLibrary().root());
  struct stat info {};
  ASSERT_EQ(::lstat((productionLibrary().root() / "app.sock.lock").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_TRUE(capture.logged(log::Level::notice, "library", "library folder moved from the old name to the new one"));
  // The next launch finds nothing left to move.
  EXPECT_EQ(launch().legacyMove, LegacyLibraryMove::of(Kind::notNeeded));
}

TEST_F(LegacyLibraryMoveTest, LockIgnoresTheFileCreationMask) {
  makeLegacyLibrary();
  mode_t previous = ::umask(0);
  LegacyFolderLock lock = AppPaths::lockLegacyFolder(legacyFolder());
  ::umask(previous);
  ASSERT_EQ(lock.state(), LegacyFolderLock::State::acquired);
  struct stat info {};
  ASSERT_EQ(::stat(lockFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(LegacyLibraryMoveTest, BothFoldersExist) {
  makeLegacyLibrary();
  makeFolder(productionLibrary().root());
  LogCapture capture;
  LibraryLaunch result = launch();
  EXPECT_EQ(result.legacyMove, LegacyLibraryMove::of(Kind::newFolderExists));
  EXPECT_EQ(result.paths.root(), productionLibrary().root());
  expectLegacyLibraryIntact(legacyFolder());
  EXPECT_FALSE(fs::exists(lockFile()));  // decided before taking any lock
  EXPECT_TRUE(
      capture.logged(log::Level::notice, "library",
                     "library move skipped: both the old and the new library folder exist; opening the new one"));
}

TEST_F(LegacyLibraryMoveTest, RunningApplicationKeepsItsFolder) {
  makeLegacyLibrary();
  fs::path lockPath = lockFile();
  ChildProcess application([lockPath](int signalFd) {
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ::fchmod(fd, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
    ChildProcess::signal(signalFd);
    ChildProcess::hang();
  });
  ASSERT_TRUE(application.waitForSignal());

  LogCapture capture;
  auto started = std::chrono::steady_clock::now();
  LibraryLaunch result = launch();
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(result.legacyMove, LegacyLibraryMove::of(Kind::keptBecauseAnotherInstanceRuns));
  EXPECT_EQ(result.paths.root(), legacyFolder());
  EXPECT_FALSE(result.createsLibraryFolder);
  EXPECT_GE(waited, std::chrono::milliseconds(150));  // it retried before giving up
  expectLegacyLibraryIntact(legacyFolder());
  EXPECT_FALSE(fs::exists(productionLibrary().root()));
  EXPECT_TRUE(capture.logged(log::Level::notice, "library",
                             "library move postponed: another instance holds the old folder's lock"));

  // Once the application has quit, the next launch moves.
  application.kill();
  EXPECT_EQ(launch().legacyMove, LegacyLibraryMove::of(Kind::moved));
  expectLegacyLibraryIntact(productionLibrary().root());
}

TEST_F(LegacyLibraryMoveTest, LaunchKilledWhileHoldingTheLockLeavesTheOldFolderForTheNextLaunch) {
  makeLegacyLibrary();
  AppPaths production = productionLibrary();
  ChildProcess dying([production](int signalFd) {
    (void)AppPaths::moveLegacyLibraryIfNeeded(production, [signalFd](const std::string&, const std::string&) -> int {
      ChildProcess::signal(signalFd);  // under the lock, just before the rename
      ChildProcess::hang();
    });
  });
  ASSERT_TRUE(dying.waitForSignal());
  // While it hangs, it is a running instance holding the lock.
  EXPECT_EQ(AppPaths::lockLegacyFolder(legacyFolder()).state(), LegacyFolderLock::State::busy);
  dying.kill();

  LibraryLaunch result = launch();
  EXPECT_EQ(result.legacyMove, LegacyLibraryMove::of(Kind::moved));
  EXPECT_EQ(result.paths.root(), productionLibrary().root());
  expectLegacyLibraryIntact(productionLibrary().root());
}

TEST_F(LegacyLibraryMoveTest, LaunchKilledRightAfterTheRenameLeavesAUsableLibrary) {
  makeLegacyLibrary();
  AppPaths production = productionLibrary();
  ChildProcess dying([production](int signalFd) {
    (void)AppPaths::moveLegacyLibraryIfNeeded(production, [signalFd](const std::string& from, const std::string& to) {
      int status = AppPaths::exclusiveRename(from, to);
      ChildProcess::signal(signalFd);  // renamed, still holding the lock, nothing logged yet
      ChildProcess::hang();
      return status;
    });
  });
  ASSERT_TRUE(dying.waitForSignal());
  dying.kill();

  LibraryLaunch result = launch();
  EXPECT_EQ(result.legacyMove, LegacyLibraryMove::of(Kind::notNeeded));
  EXPECT_EQ(result.paths.root(), productionLibrary().root());
  EXPECT_FALSE(result.createsLibraryFolder);
  expectLegacyLibraryIntact(productionLibrary().root());
  // The lock moved with the folder and was released when the process died.
  LegacyFolderLock lock = AppPaths::lockLegacyFolder(productionLibrary().root());
  EXPECT_EQ(lock.state(), LegacyFolderLock::State::acquired);
}

TEST_F(LegacyLibraryMoveTest, RenameFailures) {
  struct Row {
    const char* name;
    AppPaths::RenameFunction rename;
    LegacyLibraryMove expected;
    fs::path opened;
    const char* logged;
    log::Level level;
  };
  const Row rows[] = {
      {"another process created the new folder first",
       [](const std::string&, const std::string& to) {
         fs::create_directory(to);
         errno = EEXIST;
         return -1;
       },
       LegacyLibraryMove::of(Kind::newFolderExists), productionLibrary().root(),
       "library move skipped: the new library folder appeared first", log::Level::notice},
      {"input/output error",
       [](const std::string&, const std::string&) {
         errno = EIO;
         return -1;
       },
       LegacyLibraryMove::failed(std::strerror(EIO)), legacyFolder(),
       "library move failed (Input/output error); keeping the old folder", log::Level::error},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(productionLibrary().root());
    fs::remove_all(legacyFolder());
    makeLegacyLibrary();
    LogCapture capture;
    LibraryLaunch result = launch(row.rename);
    EXPECT_EQ(result.legacyMove, row.expected);
    EXPECT_EQ(result.paths.root(), row.opened);
    expectLegacyLibraryIntact(legacyFolder());
    EXPECT_TRUE(capture.logged(row.level, "library", row.logged));
    // The lock was released on the failure path.
    EXPECT_EQ(AppPaths::lockLegacyFolder(legacyFolder()).state(), LegacyFolderLock::State::acquired);
  }
}

TEST_F(LegacyLibraryMoveTest, OldFolderRemovedDuringTheRename) {
  makeLegacyLibrary();
  LogCapture capture;
  LegacyLibraryMove move =
      AppPaths::moveLegacyLibraryIfNeeded(productionLibrary(), [](const std::string& from, const std::string&) {
        fs::remove_all(from);
        errno = ENOENT;
        return -1;
      });
  EXPECT_EQ(move, LegacyLibraryMove::of(Kind::notNeeded));
  EXPECT_TRUE(capture.logged(log::Level::notice, "library", "library move skipped: the old library folder is gone"));
  EXPECT_EQ(AppPaths::rootAfterLegacyMove(productionLibrary(), move).root(), productionLibrary().root());
}

TEST_F(LegacyLibraryMoveTest, ExclusiveRenameNeverReplaces) {
  makeLegacyLibrary();
  makeFolder(productionLibrary().root());
  errno = 0;
  EXPECT_NE(AppPaths::exclusiveRename(legacyFolder().native(), productionLibrary().root().native()), 0);
  EXPECT_EQ(errno, EEXIST);
  expectLegacyLibraryIntact(legacyFolder());
}

TEST_F(LegacyLibraryMoveTest, UnusableLocks) {
  struct Row {
    const char* name;
    std::function<void(const fs::path& lock)> plant;
    std::string message;
  };
  const Row rows[] = {
      {"symbolic link",
       [this](const fs::path& lock) {
         writeText(temporary() / "elsewhere", "");
         fs::create_symlink(temporary() / "elsewhere", lock);
       },
       std::strerror(ELOOP)},
      {"mode 0644",
       [](const fs::path& lock) {
         writeText(lock, "");
         ::chmod(lock.c_str(), 0644);
       },
       "the lock file is not a regular file of this user with mode 0600"},
      {"folder", [](const fs::path& lock) { fs::create_directory(lock); }, std::strerror(EISDIR)},
      {"named pipe", [](const fs::path& lock) { ::mkfifo(lock.c_str(), 0600); },
       "the lock file is not a regular file of this user with mode 0600"},
  };
  std::vector<Row> all(std::begin(rows), std::end(rows));
  if (::geteuid() == 0) {
    // Only a privileged test run can give the lock file to another user.
    all.push_back({"another user's file",
                   [](const fs::path& lock) {
                     writeText(lock, "");
                     ::chmod(lock.c_str(), 0600);
                     if (::chown(lock.c_str(), 65534, 65534) != 0) FAIL() << "chown";
                   },
                   "the lock file is not a regular file of this user with mode 0600"});
  }
  for (const Row& row : all) {
    SCOPED_TRACE(row.name);
    fs::remove_all(productionLibrary().root());
    fs::remove_all(legacyFolder());
    makeLegacyLibrary();
    row.plant(lockFile());
    LogCapture capture;
    LibraryLaunch result = launch();
    EXPECT_EQ(result.legacyMove, LegacyLibraryMove::failed(row.message));
    EXPECT_EQ(result.paths.root(), legacyFolder());
    expectLegacyLibraryIntact(legacyFolder());
    EXPECT_TRUE(capture.logged(log::Level::error, "library",
                               "library move skipped: the old folder's lock is unusable (" + row.message + ")"));
  }
}

TEST_F(LegacyLibraryMoveTest, SocketPathTooLongToFindTheLock) {
  // The old folder's socket path is one byte longer than a socket address holds.
  const std::size_t tooLong = AppPaths::maxSocketPathBytes + 1;
  fs::path support = temporary() / "Support";
  std::size_t used = (support / "x" / "Quendrel" / "app.sock").native().size() - 1;
  fs::path deep = support / std::string(tooLong - used, 'd');
  AppPaths production(deep / "Ravo Notes");
  makeFolder(deep / "Quendrel");
  ASSERT_EQ((deep / "Quendrel" / "app.sock").native().size(), tooLong);
  LegacyLibraryMove move = AppPaths::moveLegacyLibraryIfNeeded(production, &AppPaths::exclusiveRename);
  EXPECT_EQ(move, LegacyLibraryMove::failed("the socket path is too long to find the lock"));
  EXPECT_EQ(AppPaths::rootAfterLegacyMove(production, move).root(), deep / "Quendrel");
}

TEST_F(LegacyLibraryMoveTest, RecoverySelectionKeepsTheOldFolder) {
  for (const char* name : {".prepared-recovery-library.json", ".active-recovery-library.json"}) {
    SCOPED_TRACE(name);
    fs::remove_all(legacyFolder());
    makeLegacyLibrary();
    writeText(legacyFolder() / name, "{}");
    LogCapture capture;
    LegacyLibraryMove move = AppPaths::moveLegacyLibraryIfNeeded(productionLibrary(), &AppPaths::exclusiveRename);
    EXPECT_EQ(move, LegacyLibraryMove::of(Kind::keptBecauseOfRecoverySelection));
    EXPECT_EQ(AppPaths::rootAfterLegacyMove(productionLibrary(), move).root(), legacyFolder());
    EXPECT_TRUE(
        capture.logged(log::Level::notice, "library",
                       "library move skipped: a sync recovery selection sits next to the old folder; keeping it"));
    expectLegacyLibraryIntact(legacyFolder());
  }
  // A prepared (not selected) copy: the launch opens the old folder in place.
  fs::remove(legacyFolder() / ".active-recovery-library.json");
  writeText(legacyFolder() / ".prepared-recovery-library.json", "{}");
  LibraryLaunch result = launch();
  EXPECT_EQ(result.legacyMove, LegacyLibraryMove::of(Kind::keptBecauseOfRecoverySelection));
  EXPECT_EQ(result.paths.root(), legacyFolder());
}

TEST_F(LegacyLibraryMoveTest, FolderToOpenAfterEachOutcome) {
  const LegacyLibraryMove outcomes[] = {
      LegacyLibraryMove::of(Kind::notNeeded), LegacyLibraryMove::of(Kind::keptBecauseAnotherInstanceRuns),
      LegacyLibraryMove::of(Kind::keptBecauseOfRecoverySelection), LegacyLibraryMove::failed("x")};
  makeLegacyLibrary();
  for (const LegacyLibraryMove& move : outcomes) {
    EXPECT_EQ(AppPaths::rootAfterLegacyMove(productionLibrary(), move).root(), legacyFolder());
  }
  EXPECT_EQ(AppPaths::rootAfterLegacyMove(productionLibrary(), LegacyLibraryMove::of(Kind::moved)).root(),
            productionLibrary().root());
  EXPECT_EQ(AppPaths::rootAfterLegacyMove(productionLibrary(), LegacyLibraryMove::of(Kind::newFolderExists)).root(),
            productionLibrary().root());
  makeFolder(productionLibrary().root());
  for (const LegacyLibraryMove& move : outcomes) {
    EXPECT_EQ(AppPaths::rootAfterLegacyMove(productionLibrary(), move).root(), productionLibrary().root());
  }
  EXPECT_EQ(AppPaths::rootAfterLegacyMove(devLibrary(), LegacyLibraryMove::failed("x")).root(), devLibrary().root());
}

}  // namespace
}  // namespace ravo
