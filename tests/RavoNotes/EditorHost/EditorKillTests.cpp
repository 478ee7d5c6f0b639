// An editor process killed with SIGKILL right after the host acknowledged a
// change: the next opening of the note has the change. The child is this
// test program, running only EditorKillChild.Run with the library in its
// environment; it reports through a pipe once the ack is out and waits to be
// killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "LibraryEditorEnvironment.h"
#include "RavoNotes/EditorHost/EditorBridgeController.h"
#include "TestSupport/ChildRun.h"
#include "TestSupport/ManualDebounceScheduler.h"

namespace ravo::app {
namespace {

constexpr int kReportDescriptor = 3;
const char* const kLibraryVariable = "RAVO_EDITOR_KILL_LIBRARY";
const char* const kNoteVariable = "RAVO_EDITOR_KILL_NOTE";

class SilentPage : public EditorPage {
 public:
  void send(const HostToEditorMessage&, SendCompletion completion) override {
    if (completion) completion(std::nullopt);
  }
  void reload(ReloadCompletion) override {}
  void load() override {}
  void stopLoading() override {}
};

void report(char code) {
  while (::write(kReportDescriptor, &code, 1) < 0 && errno == EINTR) {
  }
}

TEST(EditorKillChild, Run) {
  const char* root = std::getenv(kLibraryVariable);
  if (root == nullptr) GTEST_SKIP() << "runs only as the child of the kill test";
  const std::string noteId = std::getenv(kNoteVariable);
  const AppPaths paths(root);
  AppDatabase database(paths.database());
  // The session's commit waits on fake time that never moves: the change
  // lives only in the journal when the kill comes.
  auto scheduler = std::make_shared<ravo::testing::ManualDebounceScheduler>();
  auto environment =
      std::make_shared<ravo::testing::LibraryEnvironment>(NoteStore(database, std::nullopt, paths), paths, scheduler);
  EditorBridgeController::Options options;
  options.scheduler = scheduler;
  auto controller = EditorBridgeController::create(environment, std::make_shared<SilentPage>(), options);
  (void)controller->dispatch(EditorToHostMessage{EditorMessage::Ready{EditorBridgeController::bridgeVersion}});
  controller->showNote(noteId);
  const std::int64_t base = controller->session()->revision();
  std::optional<ChangesReply> reply = controller->dispatch(EditorToHostMessage{
      EditorMessage::Changes{noteId, "kill-tx", base, base + 1,
                             ChangeSet({ChangeSet::Section::retain(4), ChangeSet::Section::replace(0, " kept")})}});
  if (!reply || reply->status != ChangesReply::Status::acked) ::_exit(3);
  report('R');
  for (;;) ::pause();
}

TEST(EditorKill, AChangeAckedRightBeforeAKillIsThereAfterTheRelaunch) {
  ravo::testing::LibraryBuilder library{Date(std::chrono::seconds(1'700'000'000))};
  const std::string noteId = library.addNote("text");
  const testing::ChildReport outcome =
      testing::runChildUntilReport("EditorKillChild.Run",
                                   {std::string(kLibraryVariable) + "=" + library.paths().root().string(),
                                    std::string(kNoteVariable) + "=" + noteId},
                                   kReportDescriptor, 'R');
  ASSERT_EQ(outcome.code, 'R') << "the child did not get its change acknowledged";
  EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGKILL);
  EXPECT_EQ(library.store().note(noteId)->text, "text") << "the change was not committed before the kill";

  auto scheduler = std::make_shared<ravo::testing::ManualDebounceScheduler>();
  ravo::testing::LibraryEnvironment relaunched(library, scheduler);
  EXPECT_EQ(relaunched.session(noteId)->text(), "text kept");
  EXPECT_EQ(library.store().note(noteId)->text, "text kept");
}

}  // namespace
}  // namespace ravo::app
