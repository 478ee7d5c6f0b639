#include <gtest/gtest.h>

#include <thread>

#include "RavoNotes/AppEnvironment/AppEnvironment.h"
#include "RavoNotes/Shell/AppAutomationHandler.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Database/Executor.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Settings/Settings.h"
#include "RavoNotesCore/Support/Clock.h"
#include "ShellEnvironment.h"
#include "TestSupport/ManualDebounceScheduler.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::app {
namespace {

using namespace std::chrono_literals;

class AppAutomationHandlerTest : public ::testing::Test {
 protected:
  std::shared_ptr<AppEnvironment> makeEnvironment() { return shell_.makeEnvironment(); }
  AppAutomationHandler handler(std::shared_ptr<AppEnvironment> environment) {
    return AppAutomationHandler({.environment = std::move(environment),
                                 .openNote =
                                     [this](const OpenNoteRequest& request) {
                                       opened_.push_back(request.params.noteId);
                                       return windowsReady_;
                                     },
                                 .selection =
                                     [] {
                                       return SelectionResult{"N", 1, 2, "ab"};
                                     }});
  }
  static AppSocketRequest open(std::string id, std::optional<std::string> selectionText = std::nullopt) {
    OpenParams params;
    params.noteId = std::move(id);
    params.selectionText = std::move(selectionText);
    return AppSocketRequest{7, "open", params};
  }
  static std::optional<std::string> errorCode(const AppSocketResponse& response) {
    return response.error ? std::optional(response.error->code) : std::nullopt;
  }

  testing::ShellEnvironment shell_{"test.automationhandler"};
  const testing::TemporaryDirectory& folder_ = shell_.folder_;
  std::vector<std::string> opened_;
  bool windowsReady_ = true;
};

TEST_F(AppAutomationHandlerTest, OpensExistingNotesAndRefusesWhatItCannotShow) {
  auto environment = makeEnvironment();
  const Note plain = environment->store().create("Plain\nbody", systemClock().now());
  const Note locked = environment->store().create("Locked\nbody", systemClock().now());
  environment->database().pool()->write(
      [&](Database& db) { db.execute("UPDATE note SET isLocked = 1 WHERE id = ?", {locked.id}); });
  const AppAutomationHandler answers = handler(environment);

  struct Case {
    const char* name;
    AppSocketRequest request;
    std::optional<std::string> code;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {"an existing note", open(plain.id), std::nullopt, std::nullopt},
      {"a locked note without a selection", open(locked.id), std::nullopt, std::nullopt},
      {"a selection in a locked note", open(locked.id, "body"), "note_locked", "Note is locked: " + locked.id},
      {"a missing note", open("missing"), "note_not_found", "Note not found: missing"},
      {"an unknown request", AppSocketRequest{7, "frob", std::nullopt}, "usage", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AppSocketResponse response = answers.handle(c.request);
    EXPECT_EQ(response.id, 7);
    EXPECT_EQ(errorCode(response), c.code);
    if (c.message) {
      EXPECT_EQ(response.error->message, *c.message);
    }
  }
  EXPECT_EQ(opened_, (std::vector<std::string>{plain.id, locked.id}));

  windowsReady_ = false;
  EXPECT_EQ(errorCode(answers.handle(open(plain.id))), "app_unavailable");
  const AppSocketResponse selection = answers.handle(AppSocketRequest{8, "getSelection", std::nullopt});
  EXPECT_EQ(selection.result, (SelectionResult{"N", 1, 2, "ab"}));
}

TEST_F(AppAutomationHandlerTest, ALockedApplicationShowsNothing) {
  Settings(makeEnvironment()->database()).setAppLockEnabled(true);
  auto environment = makeEnvironment();
  const Note note = environment->store().create("Note", systemClock().now());
  EXPECT_EQ(errorCode(handler(environment).handle(open(note.id))), "app_unavailable");
  EXPECT_TRUE(opened_.empty());
}

TEST_F(AppAutomationHandlerTest, TheBridgeAnswersOnTheMainLoopAndGivesUpWhenTheAppIsGone) {
  auto environment = makeEnvironment();
  const Note note = environment->store().create("Note", systemClock().now());
  auto target = std::make_shared<const AppAutomationHandler>(handler(environment));
  auto mainLoop = std::make_shared<ManualExecutor>();
  MainLoopRequestHandler bridge(mainLoop, target, 5s);

  // The server's thread waits while the main loop runs the request.
  std::optional<AppSocketResponse> answered;
  std::thread server([&] { answered = bridge.handle(open(note.id)); });
  ASSERT_TRUE(mainLoop->waitForWork(5s));
  EXPECT_TRUE(opened_.empty()) << "nothing runs off the main loop";
  mainLoop->runPending();
  server.join();
  ASSERT_TRUE(answered);
  EXPECT_FALSE(answered->error);
  EXPECT_EQ(opened_, std::vector<std::string>{note.id});

  target.reset();
  std::thread late([&] { answered = bridge.handle(open(note.id)); });
  ASSERT_TRUE(mainLoop->waitForWork(5s));
  mainLoop->runPending();
  late.join();
  EXPECT_EQ(errorCode(*answered), "app_unavailable");

  MainLoopRequestHandler impatient(mainLoop, target, 10ms);
  EXPECT_EQ(errorCode(impatient.handle(open(note.id))), "app_unavailable") << "a main loop that never answers";
}

}  // namespace
}  // namespace ravo::app
