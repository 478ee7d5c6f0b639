// What a crash leaves in the edit journals comes back at the next launch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "EnvironmentFixture.h"
#include "RavoNotesCore/Journal/JournalVariantMarkers.h"
#include "TestSupport/ChildRun.h"

namespace ravo {
namespace {

using testing::EnvironmentTest;
using Step = AppEnvironment::LaunchStep;

constexpr int reportDescriptor = 3;
constexpr const char* libraryVariable = "RAVONOTES_TEST_KILLED_EDIT_LIBRARY";
constexpr const char* noteVariable = "RAVONOTES_TEST_KILLED_EDIT_NOTE";
const std::string killedTyping = "typed just before the crash\n";

const std::vector<Step> allSteps = {Step::attachments, Step::journals, Step::voiceRecordings, Step::privacyCleanup};

class LaunchRepairsTest : public EnvironmentTest {
 protected:
  // Closes the environment the fixture opened and opens the library again,
  // as the next launch would.
  void relaunch() {
    environment_.reset();
    log_.clear();
    environment_ = AppEnvironment::create(inputs());
  }

  [[nodiscard]] std::uintmax_t journalSize(const std::string& noteId) const {
    std::error_code error;
    const auto size = std::filesystem::file_size(environment_->paths().journal() / (noteId + ".jsonl"), error);
    return error ? 0 : size;
  }
};

// The child: opens the library, types into a note and is killed before the
// typing is committed.
TEST(KilledEditChild, Run) {
  const char* root = std::getenv(libraryVariable);
  if (root == nullptr) GTEST_SKIP() << "runs only as the child of the kill test";
  AppEnvironment::Inputs in{AppPaths(root)};
  in.mainLoop = std::make_shared<ManualExecutor>();
  in.scheduler = std::make_shared<testing::ManualDebounceScheduler>();  // never commits on its own
  in.authenticator = std::make_unique<UnavailableAuthenticator>();
  in.idleSeconds = [] { return 0.0; };
  in.isAppActive = [] { return true; };
  in.notifierChannel = "test.killed-edit." + std::to_string(::getpid());
  auto environment = AppEnvironment::create(std::move(in));
  auto session = environment->session(std::getenv(noteVariable));
  const ChangeSet change({ChangeSet::Section::retain(static_cast<std::int64_t>(session->text().size())),
                          ChangeSet::Section::replace(0, killedTyping)});
  if (session->apply("t1", session->revision(), change).kind != ApplyResult::Kind::acked) ::_exit(2);
  const char typed = 'T';
  if (::write(reportDescriptor, &typed, 1) != 1) ::_exit(3);
  std::this_thread::sleep_for(std::chrono::minutes(1));
  ::_exit(4);
}

TEST_F(LaunchRepairsTest, AnEditKilledBeforeItsCommitIsBackAfterTheNextLaunch) {
  EXPECT_EQ(environment_->launchSteps(), allSteps);
  const Note note = make("Before\n");
  environment_.reset();
  log_.clear();

  const testing::ChildReport report = testing::runChildUntilReport(
      "KilledEditChild.Run",
      {std::string(libraryVariable) + "=" + root_.string(), std::string(noteVariable) + "=" + note.id},
      reportDescriptor, 'T');
  ASSERT_EQ(report.code, 'T');
  ASSERT_TRUE(WIFSIGNALED(report.status) && WTERMSIG(report.status) == SIGKILL);
  log_.clear();
  environment_ = AppEnvironment::create(inputs());
  EXPECT_EQ(environment_->launchSteps(), allSteps) << "every step runs, in order";
  EXPECT_EQ(storedText(note.id), "Before\n" + killedTyping);
  EXPECT_EQ(journalSize(note.id), 0u) << "the replayed journal is emptied";
  EXPECT_TRUE(environment_->existingReplayFailureIDs().empty());
  EXPECT_FALSE(environment_->journalRecoveryUncommitted());
  EXPECT_TRUE(log_.messages(log::Level::error).empty());
}

TEST_F(LaunchRepairsTest, ALockedNotesJournalWaitsForTheNotesKeyAndAFailedReplayIsRememberedUntilOneSucceeds) {
  setNotesPassword();
  notesUnlocked_ = true;
  const Note note = makeLocked("Locked\n");
  type(*environment_->session(note.id), "sealed typing\n");
  notesUnlocked_ = false;
  relaunch();
  EXPECT_GT(journalSize(note.id), 0u) << "the launch leaves a locked note's journal alone";
  EXPECT_TRUE(environment_->existingReplayFailureIDs().empty());

  // A pass over locked notes without the key fails for this note.
  environment_->replayJournals(true);
  EXPECT_EQ(environment_->existingReplayFailureIDs(), std::set<std::string>{note.id});
  EXPECT_TRUE(log_.logged(log::Level::error, "app", "journal replay of note " + note.id + " failed: noteLocked"));

  notesUnlocked_ = true;
  environment_->notesDidUnlock();
  EXPECT_TRUE(environment_->existingReplayFailureIDs().empty());
  EXPECT_EQ(unlockedAccess_->note(note.id)->text, "Locked\nsealed typing\n");
  EXPECT_EQ(journalSize(note.id), 0u);
}

TEST_F(LaunchRepairsTest, TheJournalOfANoteGoneFromTheDatabaseIsSavedIntoANote) {
  const Note note = make("Vanishing\n");
  type(*environment_->session(note.id), "only in the journal\n");
  environment_->database().pool()->write([&](Database& db) { db.execute("DELETE FROM note WHERE id = ?", {note.id}); });
  relaunch();
  ASSERT_EQ(environment_->recoveredSingleJournals().size(), 1u);
  const AppEnvironment::RecoveredSingleJournal& recovered = environment_->recoveredSingleJournals()[0];
  EXPECT_EQ(recovered.sourceID, note.id);
  EXPECT_EQ(recovered.suffix, "");
  EXPECT_EQ(storedText(recovered.note.id), "Vanishing\nonly in the journal\n");
}

TEST_F(LaunchRepairsTest, WhileASessionIsOpenConfirmedMovesWaitAndItsJournalIsNotReplayed) {
  const Note open = make("Open\n");
  auto session = environment_->session(open.id);
  type(*session, "live\n");
  EXPECT_THROW(environment_->finishConfirmedQuarantineMoves(), JournalVariantRecoveryError);
  environment_->replayJournals(false);
  EXPECT_TRUE(log_.logged(log::Level::notice, "app", "A confirmed recovery file move needs to finish"));
  EXPECT_EQ(storedText(open.id), "Open\n") << "the open session owns its journal";
  EXPECT_EQ(session->text(), "Open\nlive\n");
}

}  // namespace
}  // namespace ravo
