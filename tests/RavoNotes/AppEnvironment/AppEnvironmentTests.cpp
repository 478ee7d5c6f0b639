#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>

#include "RavoNotes/AppEnvironment/AppEnvironment.h"
#include "RavoNotesCore/Attachments/AttachmentRetention.h"
#include "RavoNotesCore/Attachments/Clipboard.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Database/DatabaseError.h"
#include "RavoNotesCore/Database/Executor.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Library/DataDirectoryError.h"
#include "RavoNotesCore/Settings/Settings.h"
#include "RavoNotesCore/Support/Clock.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/ManualDebounceScheduler.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using namespace std::chrono_literals;

class SubscribeCounter final : public VaultLifecycleSource {
 public:
  int subscriptions = 0;
  std::unique_ptr<VaultLifecycleObservation> observe(Handler) override {
    ++subscriptions;
    return std::make_unique<VaultLifecycleObservation>();
  }
};

class CountingClipboard final : public Clipboard {
 public:
  std::int64_t changeCount() const override { return count; }
  std::atomic<std::int64_t> count = 1;
};

class AppEnvironmentTest : public ::testing::Test {
 protected:
  AppEnvironment::Inputs inputs(const std::filesystem::path& root) {
    AppEnvironment::Inputs in{AppPaths(root)};
    in.mainLoop = mainLoop_;
    in.scheduler = std::make_shared<testing::ManualDebounceScheduler>();
    in.authenticator = std::make_unique<UnavailableAuthenticator>();
    in.lockLifecycle = &lifecycle_;
    in.idleSeconds = [] { return 0.0; };
    in.isAppActive = [] { return true; };
    in.notifierChannel = channel_;
    return in;
  }

  testing::TemporaryDirectory folder_;
  std::filesystem::path root_ = folder_ / "Library";
  std::shared_ptr<ManualExecutor> mainLoop_ = std::make_shared<ManualExecutor>();
  SubscribeCounter lifecycle_;
  std::string channel_ = "test.appenvironment." + newTimeOrderedID(systemClock().now());
};

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(AppEnvironmentTest, RefusedConstructionLeavesNoEnvironmentAndTouchesNothing) {
  const std::string garbage(4096, 'x');
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path& root)> arrange;
    bool vanished;  // else the database is refused
  };
  const std::vector<Case> cases = {
      {"folder gone", [](const std::filesystem::path&) {}, true},
      {"a file", [](const std::filesystem::path& root) { std::ofstream(root) << "not a folder"; }, true},
      {"unopenable database",
       [&](const std::filesystem::path& root) {
         AppPaths(root).createDirectories();
         std::ofstream(AppPaths(root).database(), std::ios::binary) << garbage;
       },
       false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path root = folder_ / ("case" + std::to_string(index++));
    c.arrange(root);
    const bool existed = std::filesystem::exists(root);
    if (c.vanished) {
      EXPECT_EQ(testing::expectError<AppPaths::DataDirectoryError>([&] { (void)AppEnvironment::create(inputs(root)); }),
                AppPaths::DataDirectoryError(AppPaths::DataDirectoryError::Kind::libraryVanished, root.native()));
      EXPECT_EQ(std::filesystem::exists(root), existed) << "no folder is made for a library that vanished";
      if (existed) EXPECT_EQ(readAll(root), "not a folder");
    } else {
      (void)testing::expectError<DatabaseError>([&] { (void)AppEnvironment::create(inputs(root)); });
      EXPECT_EQ(readAll(AppPaths(root).database()), garbage) << "the unreadable database is left as it was";
    }
    EXPECT_EQ(lifecycle_.subscriptions, 0) << "no lock was built and nothing subscribed";
    EXPECT_EQ(mainLoop_->pendingCount(), 0u);
  }
}

TEST_F(AppEnvironmentTest, ALaunchThatCreatesTheLibraryBuildsItAndStartsLockedWhenTheLockIsOn) {
  auto in = inputs(root_);
  in.createsLibraryFolder = true;
  auto environment = AppEnvironment::create(std::move(in));
  EXPECT_TRUE(std::filesystem::is_regular_file(AppPaths(root_).database()));
  EXPECT_FALSE(environment->appLock().isEnabled());
  EXPECT_FALSE(environment->appLock().isLocked());
  EXPECT_EQ(lifecycle_.subscriptions, 1);
  Settings(environment->database()).setAppLockEnabled(true);
  environment.reset();

  auto again = AppEnvironment::create(inputs(root_));
  EXPECT_TRUE(again->appLock().isEnabled());
  EXPECT_TRUE(again->appLock().isLocked()) << "with the lock on, the application starts locked";
  EXPECT_EQ(again->store().paths().root(), root_);
}

TEST_F(AppEnvironmentTest, LibraryIdDependsOnTheNormalisedPathOnly) {
  EXPECT_EQ(AppEnvironment::libraryID("/srv/notes/library"), "library-2a7d61a7f4b2e0815bba8abf");
  struct Case {
    std::filesystem::path path;
    bool same;
  };
  const std::vector<Case> cases = {{"/srv/notes/library/", true},
                                   {"/srv/notes/./library", true},
                                   {"/srv/notes/other/../library", true},
                                   {"/srv/notes/Library", false},
                                   {"/srv/notes/library2", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.native());
    const std::string id = AppEnvironment::libraryID(c.path);
    EXPECT_TRUE(std::regex_match(id, std::regex("library-[0-9a-f]{24}")));
    EXPECT_EQ(id == AppEnvironment::libraryID("/srv/notes/library"), c.same);
  }
}

TEST_F(AppEnvironmentTest, ChangeNotificationsReachTheHandlersOnTheMainLoop) {
  std::filesystem::create_directories(root_);
  auto environment = AppEnvironment::create(inputs(root_));
  int heard = 0;
  environment->onNoteLockStateChange([&] { ++heard; });
  ChangeNotifier(channel_).post();
  ASSERT_TRUE(mainLoop_->waitForWork(5s)) << "the delivery is handed to the main loop";
  EXPECT_EQ(heard, 0) << "nothing runs on the notifier's thread";
  mainLoop_->runPending();
  EXPECT_GE(heard, 1);

  // A delivery that reaches the main loop after the environment is gone is dropped.
  heard = 0;
  ChangeNotifier(channel_).post();
  ASSERT_TRUE(mainLoop_->waitForWork(5s));
  environment.reset();
  mainLoop_->runPending();
  EXPECT_EQ(heard, 0);
}

TEST_F(AppEnvironmentTest, CutAttachmentsAreHeldWhileTheClipboardIsUnchanged) {
  std::filesystem::create_directories(root_);
  auto in = inputs(root_);
  auto clipboard = std::make_shared<CountingClipboard>();
  in.clipboard = clipboard;
  auto environment = AppEnvironment::create(std::move(in));
  AttachmentRetention& retention = environment->store().retention();
  const auto now = std::chrono::system_clock::now();
  retention.holdFiles({"a.png"}, "note", now);
  retention.settleHeldFiles();
  EXPECT_TRUE(retention.holds("a.png", "note", now));
  clipboard->count = 2;
  EXPECT_FALSE(retention.holds("a.png", "note", now)) << "something else was copied";
}

}  // namespace
}  // namespace ravo
