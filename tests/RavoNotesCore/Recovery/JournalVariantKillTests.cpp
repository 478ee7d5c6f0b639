// A confirmed variant retirement ended with SIGKILL after each removed source
// file: the next launch removes the rest, keeps every variant note and leaves
// no marker.
//
// The child is this test program itself, started with a filter that runs only
// VariantKillChild.Run and with the scene in its environment. It reports
// through a pipe when it reaches the chosen removal and then waits to be
// killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Recovery/JournalFixtures.h"
#include "RavoNotesCore/Recovery/JournalRecoveryCoordinator.h"
#include "RavoNotesCore/Recovery/JournalVariantRecovery.h"
#include "RavoNotesCore/Recovery/RecoveryMarkers.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "TestSupport/ChildRun.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

constexpr int reportDescriptor = 3;
const char* const libraryVariable = "RAVO_VARIANT_KILL_LIBRARY";
const char* const stepVariable = "RAVO_VARIANT_KILL_STEP";
const std::string noteId = "9f0e8d7c-0000-4000-8000-00000000000a";

void report(char code) {
  while (::write(reportDescriptor, &code, 1) < 0 && errno == EINTR) {
  }
}

// ---- The child ----

TEST(VariantKillChild, Run) {
  const char* library = std::getenv(libraryVariable);
  if (library == nullptr) GTEST_SKIP() << "runs only as the child of the kill tests";
  const int step = std::atoi(std::getenv(stepVariable));
  const AppPaths paths(library);
  AppDatabase database(paths.root() / "library.sqlite");
  const NoteStore store(database, std::nullopt, paths);
  // The same files give the same variants and the same retirement.
  const JournalVariantRecovery::Result result = JournalVariantRecovery::recover(noteId, store, nullptr);
  int removed = 0;
  JournalVariantRecovery::removeAfterConfirmation(result.retirement, store, nullptr, realFileSystem(), [&] {
    if (++removed != step) return;
    report('R');
    for (;;) ::pause();  // wait for SIGKILL
  });
  report('D');
}

// ---- The parent ----

TEST(JournalVariantKillTest, AKilledRetirementIsFinishedAtTheNextLaunch) {
  const std::vector<std::string> sources = {noteId + ".base", noteId + ".base.unreplayed", noteId + ".jsonl",
                                            noteId + ".jsonl.unreplayed"};
  int killed = 0;
  for (int step = 1; step <= static_cast<int>(sources.size()); ++step) {
    SCOPED_TRACE("killed after removal " + std::to_string(step));
    testing::TemporaryDirectory directory("ravo-variant-kill", testing::memoryBackedTemporaryFolder());
    const AppPaths paths(directory.path() / "Library");
    std::filesystem::create_directories(paths.journal());
    testing::put(realFileSystem(), paths.journal() / sources[0], testing::plainBase("base", 1));
    testing::put(realFileSystem(), paths.journal() / sources[1], testing::plainBase("base", 2));
    testing::put(realFileSystem(), paths.journal() / sources[2], testing::plainJournal("base", {" one"}));
    testing::put(realFileSystem(), paths.journal() / sources[3], testing::plainJournal("base", {" two"}));
    std::vector<std::string> variantIds;
    {
      AppDatabase database(paths.root() / "library.sqlite");
      const NoteStore store(database, std::nullopt, paths);
      variantIds = JournalVariantRecovery::recover(noteId, store, nullptr).retirement.marker.ids;
    }
    ASSERT_EQ(variantIds.size(), 4u);

    const testing::ChildReport child =
        testing::runChildUntilReport("VariantKillChild.Run",
                                     {std::string(libraryVariable) + "=" + paths.root().string(),
                                      std::string(stepVariable) + "=" + std::to_string(step)},
                                     reportDescriptor, 'R');
    ASSERT_EQ(child.code, 'R');
    ASSERT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGKILL);
    ++killed;
    EXPECT_TRUE(std::filesystem::exists(paths.journal() / RecoveryMarkers::confirmName(noteId)));

    AppDatabase database(paths.root() / "library.sqlite");
    const NoteStore store(database, std::nullopt, paths);
    const JournalRecoveryCoordinator::Report launch = JournalRecoveryCoordinator::recover(store, nullptr, {});
    EXPECT_TRUE(launch.variants.empty());
    EXPECT_TRUE(launch.failedSourceIDs.empty());
    EXPECT_TRUE(std::filesystem::is_empty(paths.journal()));
    const std::int64_t live = database.pool()->read([&](Database& db) {
      return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM note WHERE deletedAt IS NULL").value_or(0);
    });
    EXPECT_EQ(live, 4) << "every variant kept, none added";
    for (const std::string& id : variantIds) EXPECT_TRUE(store.note(id)) << id;
  }
  std::cout << "[ crash points ] killed variant retirements: " << killed << "\n";
}

}  // namespace
}  // namespace ravo
