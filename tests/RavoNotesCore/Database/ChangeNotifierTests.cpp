#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "DatabaseTestSupport.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/ChangeNotifier.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Database/ValueObservation.h"
#include "RavoNotesCore/Support/Clock.h"
#include "RavoNotesCore/Support/Log.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using namespace std::chrono_literals;
using ::ravo::testing::TemporaryDirectory;

// Counts deliveries and lets a test wait for them.
class DeliveryCounter {
 public:
  void deliver() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  bool waitFor(int atLeast, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return count_ >= atLeast; });
  }
  int count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// Points the notifier at a private runtime folder for the test's duration,
// so that parallel test processes never hear each other.
class ChangeNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    if (previous) previousRuntime_ = previous;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  }
  void TearDown() override {
    if (previousRuntime_) {
      setenv("XDG_RUNTIME_DIR", previousRuntime_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }
  // A channel no other test uses.
  std::string uniqueChannel() { return "test.channel." + newTimeOrderedID(systemClock().now()); }

  // Runs this test program again with one helper test and extra variables;
  // returns the child's pid.
  pid_t spawnHelper(const std::string& test, const std::vector<std::string>& variables) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    for (const auto& variable : variables) environment.push_back(variable);
    environment.push_back("XDG_RUNTIME_DIR=" + runtime.path().string());
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=ChangeNotifierHelper." + test;
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<char*> argv{program.data(), filter.data(), nullptr};
    pid_t pid = fork();
    if (pid == 0) {
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    return pid;
  }

  // Waits for the child; its exit status, or -1 when it had to be killed.
  int waitForChild(pid_t pid, std::chrono::seconds timeout = 20s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TemporaryDirectory runtime{"ravo-runtime"};
  TemporaryDirectory library{"ravo-library"};

 private:
  std::optional<std::string> previousRuntime_;
};

TEST_F(ChangeNotifierTest, AProcessHearsItsOwnPost) {
  ChangeNotifier notifier(uniqueChannel());
  DeliveryCounter counter;
  auto token = notifier.observe([&] { counter.deliver(); });
  notifier.post();
  EXPECT_TRUE(counter.waitFor(1));
  auto folder = ChangeNotifier::channelDirectory();
  struct stat info {};
  ASSERT_EQ(lstat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ChangeNotifierTest, OtherChannelsAreNotHeard) {
  ChangeNotifier mine(uniqueChannel());
  ChangeNotifier other(uniqueChannel());
  DeliveryCounter mineCounter, otherCounter;
  auto mineToken = mine.observe([&] { mineCounter.deliver(); });
  auto otherToken = other.observe([&] { otherCounter.deliver(); });
  other.post();
  EXPECT_TRUE(otherCounter.waitFor(1));
  mine.post();
  EXPECT_TRUE(mineCounter.waitFor(1));
  // The other channel's single post reached only its own observer.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(otherCounter.count(), 1);
}

TEST_F(ChangeNotifierTest, ObservationsAreDeliveredOneAtATime) {
  ChangeNotifier notifier(uniqueChannel());
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  DeliveryCounter first, second;
  auto handler = [&](DeliveryCounter& counter) {
    if (++running > 1) overlapped = true;
    std::this_thread::sleep_for(20ms);
    --running;
    counter.deliver();
  };
  auto firstToken = notifier.observe([&] { handler(first); });
  auto secondToken = notifier.observe([&] { handler(second); });
  notifier.post();
  EXPECT_TRUE(first.waitFor(1));
  EXPECT_TRUE(second.waitFor(1));
  EXPECT_FALSE(overlapped);
}

TEST_F(ChangeNotifierTest, CancelledAndReleasedObservationsHearNothing) {
  ChangeNotifier notifier(uniqueChannel());
  DeliveryCounter cancelled, released, witness;
  auto cancelledToken = notifier.observe([&] { cancelled.deliver(); });
  {
    auto releasedToken = notifier.observe([&] { released.deliver(); });
  }
  cancelledToken.cancel();
  cancelledToken.cancel();
  auto witnessToken = notifier.observe([&] { witness.deliver(); });
  notifier.post();
  EXPECT_TRUE(witness.waitFor(1));
  EXPECT_EQ(cancelled.count(), 0);
  EXPECT_EQ(released.count(), 0);
}

TEST_F(ChangeNotifierTest, AFolderOthersCouldUseIsRefusedAndLogged) {
  auto folder = runtime.path() / "ravonotes-notify";
  std::filesystem::create_directory(folder);
  chmod(folder.c_str(), 0755);
  std::vector<std::string> errors;
  std::mutex mutex;
  log::setSink([&](log::Level level, std::string_view, std::string_view message) {
    std::lock_guard lock(mutex);
    if (level == log::Level::error) errors.emplace_back(message);
  });
  ChangeNotifier notifier(uniqueChannel());
  auto token = notifier.observe([] {});
  notifier.post();
  log::setSink(nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("cannot be observed"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("not posted"), std::string::npos) << errors[1];
}

TEST_F(ChangeNotifierTest, AWriteInAnotherProcessReachesAnObserverHere) {
  auto path = library / "library.sqlite";
  AppDatabase database(path);
  auto channel = uniqueChannel();
  auto executor = std::make_shared<ManualExecutor>();
  std::vector<int> counts;
  auto token =
      ValueObservation<int>([](Database& db) { return db.fetchValue<int>("SELECT count(*) FROM note").value_or(0); })
          .removeDuplicates()
          .refreshingOn(ChangeNotifier(channel))
          .start(
              database.pool(), executor, [&](int count) { counts.push_back(count); }, nullptr);
  ASSERT_EQ(counts, std::vector<int>{0});

  pid_t child =
      spawnHelper("WriteANoteAndPost", {"RAVO_HELPER_LIBRARY=" + path.string(), "RAVO_HELPER_CHANNEL=" + channel});
  ASSERT_EQ(waitForChild(child), 0);
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (counts.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    executor->waitForWork(100ms);
    executor->runPending();
  }
  EXPECT_EQ(counts, (std::vector<int>{0, 1}));
}

TEST_F(ChangeNotifierTest, APostHereReachesAnObserverInAnotherProcess) {
  auto channel = uniqueChannel();
  auto ready = library / "ready";
  pid_t child = spawnHelper("ObserveOnce", {"RAVO_HELPER_CHANNEL=" + channel, "RAVO_HELPER_READY=" + ready.string()});
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(std::filesystem::exists(ready));
  ChangeNotifier(channel).post();
  EXPECT_EQ(waitForChild(child), 0);
}

// ---- Helpers run in a child process by the tests above. ----

TEST(ChangeNotifierHelper, WriteANoteAndPost) {
  const char* path = std::getenv("RAVO_HELPER_LIBRARY");
  const char* channel = std::getenv("RAVO_HELPER_CHANNEL");
  if (!path || !channel) GTEST_SKIP() << "runs only as a child of the change notifier tests";
  auto database = AppDatabase::openExisting(path);
  database.pool()->write([](Database& db) {
    Note note;
    note.id = newTimeOrderedID(systemClock().now());
    note.createdAt = note.modifiedAt = systemClock().now();
    records::insert(db, note);
  });
  ChangeNotifier(channel).post();
}

TEST(ChangeNotifierHelper, ObserveOnce) {
  const char* channel = std::getenv("RAVO_HELPER_CHANNEL");
  const char* ready = std::getenv("RAVO_HELPER_READY");
  if (!channel || !ready) GTEST_SKIP() << "runs only as a child of the change notifier tests";
  DeliveryCounter counter;
  auto token = ChangeNotifier(channel).observe([&] { counter.deliver(); });
  ::ravo::testing::writeText(ready, "ready");
  ASSERT_TRUE(counter.waitFor(1));
}

}  // namespace
}  // namespace ravo
