// A launch's journal recovery killed with SIGKILL at random points, then
// launched again: every orphaned text is in exactly one note, and the second
// launch leaves no journal file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Recovery/JournalFixtures.h"
#include "RavoNotesCore/Recovery/JournalRecoveryCoordinator.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int killRuns = 40;
#else
constexpr int killRuns = 150;
#endif

const std::vector<std::string> orphans = {
    "9f0e8d7c-0000-4000-8000-00000000000a",
    "9f0e8d7c-0000-4000-8000-00000000000b",
    "9f0e8d7c-0000-4000-8000-00000000000c",
};

// One launch: recovery, then the retirement of every recovered pair.
void launch(const NoteStore& store) {
  const JournalRecoveryCoordinator::Report report = JournalRecoveryCoordinator::recover(store, nullptr, {});
  for (const JournalRecoveryCoordinator::Single& single : report.singles) {
    MissingJournalRecovery::removeLeftover(single.retirement, nullptr);
  }
}

TEST(JournalRecoveryKillTest, AKilledLaunchIsFinishedByTheNextWithoutLossOrDuplicates) {
  testing::TemporaryDirectory directory("ravo-recovery-kill", testing::memoryBackedTemporaryFolder());
  const AppPaths paths(directory.path() / "Library");
  std::filesystem::create_directories(paths.journal());
  std::mt19937 random(20261218);
  // The first run is not killed: how long a whole launch takes here sets the
  // range the kills are spread over.
  std::chrono::microseconds launchTime{1};
  int killedMidway = 0;
  for (int run = 0; run < killRuns; ++run) {
    SCOPED_TRACE(run);
    {
      AppDatabase database(paths.root() / "library.sqlite");
      database.pool()->write([](Database& db) {
        db.execute("DELETE FROM note");
        db.execute("DELETE FROM setting");
      });
    }
    std::filesystem::remove_all(paths.journal());
    std::filesystem::create_directories(paths.journal());
    for (std::size_t i = 0; i < orphans.size(); ++i) {
      const std::string text = "text " + std::to_string(i);
      testing::put(realFileSystem(), paths.journal() / (orphans[i] + ".base"), testing::plainBase(text));
      testing::put(realFileSystem(), paths.journal() / (orphans[i] + ".jsonl"),
                   i == 2 ? std::string() : testing::plainJournal(text, {" more"}));
    }

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        AppDatabase database(paths.root() / "library.sqlite");
        launch(NoteStore(database, std::nullopt, paths));
        ::_exit(0);
      } catch (...) {
        ::_exit(2);
      }
    }
    const auto started = std::chrono::steady_clock::now();
    if (run > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % launchTime.count()));
      ::kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (run == 0) {
      launchTime =
          std::max(launchTime,
                   std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started));
    }
    if (WIFSIGNALED(status)) ++killedMidway;
    ASSERT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 0) << WEXITSTATUS(status);

    AppDatabase database(paths.root() / "library.sqlite");
    const NoteStore store(database, std::nullopt, paths);
    launch(store);
    for (const std::string& text : {std::string("text 0 more"), std::string("text 1 more"), std::string("text 2")}) {
      SCOPED_TRACE(text);
      EXPECT_EQ(database.pool()->read([&](Database& db) {
        return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM note WHERE text=? AND deletedAt IS NULL", {text});
      }),
                1);
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(paths.journal())) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{orphans[2] + ".jsonl"}) << "only the empty current journal stays";
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(killedMidway, 0) << "runs must be cut short to prove anything";
  std::cout << "[ crash points ] killed launches: " << killedMidway << " of " << killRuns << "\n";
}

}  // namespace
}  // namespace ravo
