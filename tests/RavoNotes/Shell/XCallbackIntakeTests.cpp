#include <gtest/gtest.h>

#include "RavoNotes/AppEnvironment/AppEnvironment.h"
#include "RavoNotes/Shell/XCallbackHandler.h"
#include "RavoNotes/Shell/XCallbackInbox.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Database/Executor.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Session/NoteSession.h"
#include "RavoNotesCore/Settings/Settings.h"
#include "RavoNotesCore/Support/Clock.h"
#include "ShellEnvironment.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/ManualDebounceScheduler.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::app {
namespace {

TEST(XCallbackInboxTest, HoldsSixteenURLsUntilAHandlerThenDeliversThemInOrder) {
  testing::LogCapture log;
  XCallbackInbox inbox;
  for (int i = 1; i <= 17; ++i) inbox.receive("ravonotes://x-callback-url/open-note?id=" + std::to_string(i));
  EXPECT_EQ(inbox.waitingCount(), XCallbackInbox::maxWaiting);
  EXPECT_EQ(log.messages(log::Level::error),
            std::vector<std::string>{"x-callback: dropped a URL, too many waiting for the app to start"});

  std::vector<std::string> handled;
  inbox.attach([&](const std::string& url) {
    handled.push_back(url);
    // A URL arriving while the queue is delivered goes straight through.
    if (handled.size() == 1) inbox.receive("ravonotes://x-callback-url/late");
  });
  EXPECT_TRUE(handled.empty()) << "attaching alone delivers nothing";
  inbox.deliverPending();
  ASSERT_EQ(handled.size(), 17u);
  EXPECT_EQ(handled[0], "ravonotes://x-callback-url/open-note?id=1");
  EXPECT_EQ(handled[1], "ravonotes://x-callback-url/late");
  EXPECT_EQ(handled[16], "ravonotes://x-callback-url/open-note?id=16");
  EXPECT_EQ(inbox.waitingCount(), 0u);
}

TEST(XCallbackInboxTest, RoutesOpenedItemsByScheme) {
  const std::vector<std::string> ours = {"ravonotes", "quendrel"};
  const std::pair<const char*, OpenedItemRoute> cases[] = {
      {"ravonotes", OpenedItemRoute::xCallback},
      {"QUENDREL", OpenedItemRoute::xCallback},
      {"file", OpenedItemRoute::file},
      {"https", OpenedItemRoute::dropped},
      {"ravonotes-dev", OpenedItemRoute::dropped},
      {"", OpenedItemRoute::dropped},
  };
  for (const auto& [scheme, route] : cases) {
    SCOPED_TRACE(scheme);
    EXPECT_EQ(routeOpenedItem(scheme, ours), route);
  }
}

struct RecordingOpener final : CallbackOpener {
  void open(const std::string& url) override { opened.push_back(url); }
  std::vector<std::string> opened;
};

class XCallbackHandlerTest : public ::testing::Test {
 protected:
  std::shared_ptr<AppEnvironment> makeEnvironment() { return shell_.makeEnvironment(); }
  XCallbackHandler makeHandler(std::shared_ptr<AppEnvironment> environment) {
    return XCallbackHandler({.environment = std::move(environment),
                             .context = AutomationContext::isolated(std::chrono::system_clock::now()),
                             .opener = opener_,
                             .route = [this](const XCallbackUIIntent& intent) { routed_.push_back(intent); }});
  }

  testing::ShellEnvironment shell_{"test.xcallbackhandler"};
  const testing::TemporaryDirectory& folder_ = shell_.folder_;
  std::shared_ptr<RecordingOpener> opener_ = std::make_shared<RecordingOpener>();
  std::vector<XCallbackUIIntent> routed_;
};

TEST_F(XCallbackHandlerTest, RunsAgainstTheOpenLibraryRoutesAndAnswers) {
  auto environment = makeEnvironment();
  const XCallbackHandler handler = makeHandler(environment);
  const XCallbackAnswer created =
      handler.handle("ravonotes://x-callback-url/create?title=Hello&x-success=caller%3A%2F%2Fok");
  ASSERT_FALSE(created.outcome.failure);
  ASSERT_EQ(opener_->opened.size(), 1u);
  EXPECT_EQ(opener_->opened[0].rfind("caller://ok?identifier=", 0), 0u) << opener_->opened[0];
  const std::string id = created.outcome.success->front().second;
  EXPECT_TRUE(environment->store().note(id).has_value()) << "the note is in the application's own library";

  (void)handler.handle("ravonotes://x-callback-url/open-note?id=" + id + "&x-success=caller://opened");
  ASSERT_EQ(routed_.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<xcallbackUI::OpenNote>(routed_[1]));
  EXPECT_EQ(std::get<xcallbackUI::OpenNote>(routed_[1]).id, id);
  EXPECT_EQ(opener_->opened.back(), "caller://opened");
}

TEST_F(XCallbackHandlerTest, ALockedApplicationRefusesEveryURLAtTheFirstNonEmptyErrorTarget) {
  Settings(makeEnvironment()->database()).setAppLockEnabled(true);
  auto environment = makeEnvironment();
  ASSERT_TRUE(environment->appLock().isLocked());
  const XCallbackHandler handler = makeHandler(environment);
  (void)handler.handle(
      "ravonotes://x-callback-url/create?title=Hi&x-error=&x-error=caller%3A%2F%2Ffirst"
      "&x-error=caller%3A%2F%2Fsecond&x-success=caller://ok");
  (void)handler.handle("ravonotes://x-callback-url/no-such-action?x-error=caller%3A%2F%2Fe");
  EXPECT_EQ(opener_->opened,
            (std::vector<std::string>{
                "caller://first?errorCode=6&errorMessage=Ravo%20Notes%20is%20locked.%20Unlock%20it%2C%20then%20try%"
                "20again.",
                "caller://e?errorCode=6&errorMessage=Ravo%20Notes%20is%20locked.%20Unlock%20it%2C%20then%20try%"
                "20again.",
            }));
  EXPECT_TRUE(routed_.empty());
  EXPECT_EQ(environment->store().allNotes(NoteLocation::notes).size(), 0u) << "nothing was created while locked";
}

TEST_F(XCallbackHandlerTest, TheActionSeesTextAnEditorHasNotWrittenYet) {
  auto environment = makeEnvironment();
  const Note note = environment->store().create("Draft", systemClock().now());
  std::shared_ptr<NoteSession> session = environment->session(note.id);
  const ChangeSet typed({ChangeSet::Section::retain(static_cast<std::int64_t>(session->text().size())),
                         ChangeSet::Section::replace(0, " typed")});
  ASSERT_EQ(session->apply("t1", session->revision(), typed).kind, ApplyResult::Kind::acked);
  ASSERT_EQ(environment->store().note(note.id)->text, "Draft");

  const XCallbackHandler handler = makeHandler(environment);
  const XCallbackAnswer answer =
      handler.handle("ravonotes://x-callback-url/add-text?id=" + note.id + "&text=%20added&mode=append");
  EXPECT_FALSE(answer.outcome.failure);
  EXPECT_EQ(environment->store().note(note.id)->text.rfind("Draft typed\n added", 0), 0u)
      << "the typed text was written before the append";
}

}  // namespace
}  // namespace ravo::app
