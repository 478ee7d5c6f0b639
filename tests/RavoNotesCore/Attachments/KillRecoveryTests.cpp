// Ends a real child process with SIGKILL at each step of a staging batch and
// checks that recovery leaves the note with either the whole batch or its old
// files, never a mix, and no leftover row or folder.
//
// The child is this test program itself, started with a filter that runs only
// KillChild.Run and with the scenario in its environment. It reports through
// a pipe when it reaches the chosen step and then waits to be killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "AttachmentTestSupport.h"
#include "RavoNotesCore/Attachments/internal/StepProbe.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "TestSupport/ChildRun.h"

namespace ravo {
namespace {

using namespace attachments::testing;
using ravo::testing::readText;
using ravo::testing::TemporaryDirectory;
using ravo::testing::writeText;
using Contents = std::vector<std::pair<std::string, std::string>>;

constexpr int kReportDescriptor = 3;
const char* const kLibraryVariable = "RAVO_ATTACHMENT_KILL_LIBRARY";
const char* const kStepVariable = "RAVO_ATTACHMENT_KILL_STEP";
const char* const kOccurrenceVariable = "RAVO_ATTACHMENT_KILL_OCCURRENCE";
const char* const kModeVariable = "RAVO_ATTACHMENT_KILL_MODE";

const Contents kOldFiles{{"a.png", "old a"}, {"old.pdf", "old pdf"}};
const Contents kNewFiles{{"a.png", "new a"}, {"b.png", "new b"}, {"c%.txt", "new c"}};

std::vector<ImportedAttachment> newAttachments() {
  std::vector<ImportedAttachment> attachments;
  for (const auto& [name, content] : kNewFiles) attachments.push_back({name, content, std::nullopt});
  return attachments;
}

void report(char code) {
  while (::write(kReportDescriptor, &code, 1) < 0 && errno == EINTR) {
  }
}

// ---- The child ----

TEST(KillChild, Run) {
  const char* library = std::getenv(kLibraryVariable);
  if (library == nullptr) GTEST_SKIP() << "runs only as the child of the kill tests";
  const std::string step = std::getenv(kStepVariable);
  const int occurrence = std::atoi(std::getenv(kOccurrenceVariable));
  const std::string mode = std::getenv(kModeVariable);

  int reached = 0;
  attachments::internal::setStepProbe([&](std::string_view name) {
    if (name != step || ++reached != occurrence) return;
    report('R');
    for (;;) ::pause();  // wait for SIGKILL
  });
  AppDatabase database = AppDatabase::openExisting(stdfs::path(library) / "library.sqlite");
  AttachmentFiles files(stdfs::path(library) / "Attachments", database);
  if (mode == "write") {
    files.write(newAttachments(), "note", true,
                [](Database& db) { db.execute("UPDATE note SET text = 'new' WHERE id = 'note'"); });
  } else if (mode == "recover") {
    (void)files.recover();
  } else if (mode == "place") {
    (void)files.place("placed", "a.png", "note");
  } else if (mode == "duplicate") {
    NoteStore store(database, std::nullopt, AppPaths(library));
    (void)store.duplicate("note", std::chrono::system_clock::now());
  }
  report('D');
}

// ---- The parent ----

enum class Outcome { killed, finished };

class KillRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppDatabase database(libraryFile());
    insertNote(database, "note", "old");
    for (const auto& [name, content] : kOldFiles) writeText(attachments() / "note" / name, content);
  }

  stdfs::path libraryFile() const { return dir.path() / "library.sqlite"; }
  stdfs::path attachments() const { return dir.path() / "Attachments"; }

  // Runs the child until it reaches the step, then kills it.
  Outcome runChild(const std::string& mode, const std::string& step, int occurrence) {
    const testing::ChildReport report = testing::runChildUntilReport(
        "KillChild.Run",
        {std::string(kLibraryVariable) + "=" + dir.path().string(), std::string(kStepVariable) + "=" + step,
         std::string(kOccurrenceVariable) + "=" + std::to_string(occurrence), std::string(kModeVariable) + "=" + mode},
        kReportDescriptor, 'R');
    if (report.code == 'R') {
      EXPECT_TRUE(WIFSIGNALED(report.status) && WTERMSIG(report.status) == SIGKILL);
      return Outcome::killed;
    }
    EXPECT_EQ(report.code, 'D') << "the child neither reached " << step << " nor finished";
    EXPECT_TRUE(WIFEXITED(report.status) && WEXITSTATUS(report.status) == 0);
    return Outcome::finished;
  }

  // Recovers in this process and checks that the note is whole.
  void recoverAndExpect(const Contents& expectedFiles, const std::string& expectedText) {
    AppDatabase database(libraryFile());
    AttachmentFiles files(attachments(), database);
    (void)files.recover();
    EXPECT_EQ(contents(attachments() / "note"), expectedFiles);
    auto text = database.pool()->read(
        [](Database& db) { return db.fetchValue<std::string>("SELECT text FROM note WHERE id = 'note'"); });
    EXPECT_EQ(text, expectedText);
    EXPECT_TRUE(batchRows(database).empty());
    EXPECT_TRUE(listing(attachments() / ".staging").empty());
  }

  TemporaryDirectory dir;
};

struct KillPoint {
  std::string step;
  int occurrence;
  bool committed;  // the batch's row had committed when the process died
};

void PrintTo(const KillPoint& point, std::ostream* out) {
  *out << point.step << " #" << point.occurrence;
}

class KillDuringBatchTest : public KillRecoveryTest, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KillDuringBatchTest, RecoveryLeavesTheWholeBatchOrTheOldFiles) {
  const KillPoint& point = GetParam();
  ASSERT_EQ(runChild("write", point.step, point.occurrence), Outcome::killed);
  if (point.committed) {
    recoverAndExpect(kNewFiles, "new");
  } else {
    recoverAndExpect(kOldFiles, "old");
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStep, KillDuringBatchTest,
                         ::testing::Values(KillPoint{"staged-file", 1, false},           // mid-staging
                                           KillPoint{"staged", 1, false},                // staged, not recorded
                                           KillPoint{"recorded-uncommitted", 1, false},  // row not committed
                                           KillPoint{"committed", 1, true},              // before installing
                                           KillPoint{"moved-file", 1, true},             // mid-install
                                           KillPoint{"moved-file", 2, true},
                                           KillPoint{"moved-all", 1, true},      // before stale removal
                                           KillPoint{"stale-removed", 1, true},  // before clearing
                                           KillPoint{"folder-removed", 1, true}  // before the row delete
                                           ),
                         [](const ::testing::TestParamInfo<KillPoint>& info) {
                           std::string name = info.param.step + "_" + std::to_string(info.param.occurrence);
                           for (auto& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

TEST_F(KillRecoveryTest, UninterruptedChildInstallsTheBatch) {
  ASSERT_EQ(runChild("write", "never", 1), Outcome::finished);
  recoverAndExpect(kNewFiles, "new");
}

TEST_F(KillRecoveryTest, RecoveryKilledMidwayIsFinishedByTheNextOne) {
  ASSERT_EQ(runChild("write", "moved-file", 1), Outcome::killed);
  ASSERT_EQ(runChild("recover", "moved-file", 1), Outcome::killed);
  recoverAndExpect(kNewFiles, "new");
}

TEST_F(KillRecoveryTest, PlacingKilledBeforeItsRenameLeavesTheFolderAsItWas) {
  ASSERT_EQ(runChild("place", "place-staged", 1), Outcome::killed);
  recoverAndExpect(kOldFiles, "old");
}

class KillDuringDuplicateTest : public KillRecoveryTest {
 protected:
  // The notes other than the source, after recovery.
  std::vector<std::string> copies() {
    AppDatabase database(libraryFile());
    AttachmentFiles files(attachments(), database);
    (void)files.recover();
    EXPECT_TRUE(batchRows(database).empty());
    EXPECT_TRUE(listing(attachments() / ".staging").empty());
    EXPECT_EQ(contents(attachments() / "note"), kOldFiles);
    return database.pool()->read(
        [](Database& db) { return db.fetchValues<std::string>("SELECT id FROM note WHERE id <> 'note'"); });
  }
};

TEST_F(KillDuringDuplicateTest, KilledWhileCopyingLeavesNoNoteAndNoCopies) {
  ASSERT_EQ(runChild("duplicate", "copied-file", 1), Outcome::killed);
  EXPECT_TRUE(copies().empty());
  EXPECT_EQ(listing(attachments()), (std::vector<std::string>{".staging", "note"}));
}

TEST_F(KillDuringDuplicateTest, KilledWhileInstallingLeavesTheNoteWithAllItsCopies) {
  ASSERT_EQ(runChild("duplicate", "moved-file", 1), Outcome::killed);
  auto made = copies();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(contents(attachments() / made[0]), kOldFiles);
}

}  // namespace
}  // namespace ravo
