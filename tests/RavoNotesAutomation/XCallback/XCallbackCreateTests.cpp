// create by x-callback: at most one note per request while its receipt
// lives, also when two processes send the same request at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "RavoNotesAutomation/XCallback/XCallbackIntake.h"
#include "RavoNotesCore/Settings/XCallbackReceipts.h"
#include "XCallbackLibrary.h"

namespace ravo {
namespace {

class XCallbackCreateTest : public ::testing::Test, public testing::XCallbackLibrary {
 protected:
  std::string identifier(const XCallbackOutcome& outcome) {
    EXPECT_FALSE(outcome.failure) << outcome.failure->message;
    EXPECT_TRUE(outcome.success && !outcome.success->empty());
    return outcome.success && !outcome.success->empty() ? outcome.success->front().second : "";
  }
  std::int64_t notes() { return count("SELECT COUNT(*) FROM note"); }
};

TEST_F(XCallbackCreateTest, ARepeatedRequestAnswersWithTheSameNote) {
  const std::string base = "ravonotes://x-callback-url/create?title=Hello&text=body";
  const XCallbackOutcome first = run(base + "&x-success=cb://one");
  const std::string id = identifier(first);
  EXPECT_EQ(first.success, (XCallbackPairs{{"identifier", id}}));
  EXPECT_EQ(first.ui, XCallbackUIIntent(xcallbackUI::OpenNote{.id = id}));
  EXPECT_EQ(textOf(id), "# Hello\nbody");
  ASSERT_TRUE(first.receipt);

  // Token and callbacks do not make it another request.
  const XCallbackOutcome again = run(base + "&token=T0K&x-error=cb://two");
  EXPECT_EQ(again.success, (XCallbackPairs{{"identifier", id}, {"title", "Hello"}}));
  EXPECT_EQ(again.receipt, first.receipt);
  EXPECT_EQ(notes(), 1);

  // Any other parameter does; so does another clipboard text.
  EXPECT_NE(identifier(run(base + "&tags=x")), id);
  clipboard = "one";
  const std::string fromClipboard = identifier(run(base + "&clipboard=yes"));
  EXPECT_EQ(identifier(run(base + "&clipboard=yes")), fromClipboard);
  clipboard = "two";
  EXPECT_NE(identifier(run(base + "&clipboard=yes")), fromClipboard);
  EXPECT_EQ(notes(), 4);

  // Once the note is in the trash, or the receipt was settled, the request
  // makes a new note.
  execute("UPDATE note SET location = 'trash' WHERE id = ?", {id});
  const std::string second = identifier(run(base));
  EXPECT_NE(second, id);
  XCallbackReceipts(library->database).settle(*first.receipt, now);
  EXPECT_NE(identifier(run(base)), second);
}

TEST_F(XCallbackCreateTest, TwoProcessesSendingTheSameRequestMakeOneNote) {
  const std::string request = "ravonotes://x-callback-url/create?title=Once&text=at%20most";
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 1;
      try {
        const AutomationLibrary own =
            AutomationLibrary::open((folder.path() / "library").string(), {}, AppPaths(folder.path() / "production"));
        XCallbackExecutor executor(own, AutomationContext::isolated(now), nullptr, nullptr);
        // Widens the window between looking the receipt up and recording it.
        executor.afterCreateHook = [](const std::string&) {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
        };
        const XCallbackOutcome outcome = executor.execute(XCallbackRequest::parse(request));
        std::ofstream(folder.path() / ("answer" + std::to_string(child))) << outcome.success->front().second;
        status = outcome.failure ? 1 : 0;
      } catch (...) {
      }
      _exit(status);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string first, second;
  std::ifstream(folder.path() / "answer0") >> first;
  std::ifstream(folder.path() / "answer1") >> second;
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, second);
  EXPECT_EQ(count("SELECT COUNT(*) FROM note WHERE title = 'Once'"), 1);
}

TEST_F(XCallbackCreateTest, AFailedCreateLeavesNoNoteAndNoReceipt) {
  {
    XCallbackExecutor executor = this->executor();
    executor.afterCreateHook = [](const std::string&) { throw AutomationError(ErrorCode::internal, "hook refused"); };
    const XCallbackOutcome outcome =
        executor.execute(XCallbackRequest::parse("ravonotes://x-callback-url/create?title=A&token=T0K"));
    EXPECT_EQ(outcome.failure, XCallbackFailure(6, "hook refused"));
    EXPECT_TRUE(outcome.detailedErrors);
    EXPECT_EQ(notes(), 0);
  }
  {
    XCallbackExecutor executor = this->executor();
    std::vector<std::string> removed;
    executor.afterCreateHook = [](const std::string&) { throw AutomationError(ErrorCode::usage, "no"); };
    executor.deleteNotes = [&](const std::vector<std::string>& ids) {
      removed = ids;
      throw std::runtime_error("disk gone");
    };
    const XCallbackOutcome outcome =
        executor.execute(XCallbackRequest::parse("ravonotes://x-callback-url/create?title=B"));
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(outcome.failure, XCallbackFailure(6, "The note was only partly created and could not be removed (" +
                                                       removed[0] + "): disk gone. Original error: no"));
  }
  // The same request runs again once nothing blocks it.
  EXPECT_FALSE(run("ravonotes://x-callback-url/create?title=A&token=T0K").failure);
  EXPECT_EQ(count("SELECT COUNT(*) FROM note WHERE title = 'A'"), 1);
}

TEST_F(XCallbackCreateTest, BodiesStampsFilesAndPins) {
  now = std::chrono::sys_days{std::chrono::year{2025} / 3 / 7} + std::chrono::hours(9) + std::chrono::minutes(5);
  const std::string stamped = identifier(run("ravonotes://x-callback-url/create?timestamp=yes"));
  EXPECT_EQ(textOf(stamped), "2025-03-07 09:05");
  const std::string withText = identifier(run("ravonotes://x-callback-url/create?timestamp=yes&text=hi&pin=yes"));
  EXPECT_EQ(textOf(withText), "2025-03-07 09:05\nhi");
  EXPECT_EQ(count("SELECT isPinnedGlobal FROM note WHERE id = ?", {withText}), 1);
  const std::string withFile = identifier(run("ravonotes://x-callback-url/create?file=aGk%3D&filename=hi.txt"));
  EXPECT_NE(textOf(withFile)->find("[hi.txt](hi.txt)"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(library->paths.attachments() / withFile / "hi.txt"));
  const std::string tagged = identifier(run("ravonotes://x-callback-url/create?title=T&tags=a,b%2Fc"));
  EXPECT_EQ(textOf(tagged), "# T\n#a #b/c");
}

TEST_F(XCallbackCreateTest, HTMLBodiesBecomeMarkdownWithTheirPicturesWithinTheLimit) {
  const std::string pixel = "data:image/png;base64,iVBORw0KGgo=";
  const std::string id =
      identifier(run("ravonotes://x-callback-url/create?type=HTML&url=%20https://example.com/a/%20"
                     "&text=%3Cb%3EDay%3C/b%3E%3Cdiv%3Ewalk%20%3Cimg%20src=%22p.jpg%22%3E%3C/div%3E"
                     "%3Cimg%20src=%22" +
                     pixel + "%22%3E"));
  EXPECT_EQ(textOf(id), "# Day\nwalk ![](https://example.com/a/p.jpg)\n![](image.png)");
  EXPECT_TRUE(std::filesystem::exists(library->paths.attachments() / id / "image.png"));

  // A picture alone is a note; markup without text is not.
  EXPECT_FALSE(run("ravonotes://x-callback-url/create?type=html&text=%3Cimg%20src=%22" + pixel + "%22%3E").failure);
  EXPECT_EQ(run("ravonotes://x-callback-url/create?type=html&text=%3Cscript%3Ex%3C/script%3E").failure,
            XCallbackFailure(1, "Empty notes are not allowed"));

  const std::int64_t before = count("SELECT COUNT(*) FROM note");
  maxAttachmentBytes = 1024;
  const std::string big = "data:image/png;base64," + std::string(2000, 'A');
  EXPECT_EQ(run("ravonotes://x-callback-url/create?type=html&text=x%3Cimg%20src=%22" + big + "%22%3E").failure,
            XCallbackFailure(1, "The HTML images are larger than 1024 bytes"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM note"), before);
}

// A recording of what the intake opened.
struct RecordingOpener : CallbackOpener {
  void open(const std::string& url) override { opened.push_back(url); }
  std::vector<std::string> opened;
};

TEST_F(XCallbackCreateTest, TheIntakeAnswersAndSettlesTheReceipt) {
  RecordingOpener opener;
  std::vector<XCallbackUIIntent> shown;
  XCallbackIntake intake{.makeExecutor = [this] { return executor(); },
                         .show = [&](const XCallbackUIIntent& ui) { shown.push_back(ui); },
                         .opener = &opener,
                         .database = library->database,
                         .now = [this] { return now; }};
  const XCallbackAnswer answer =
      intake.handle("ravonotes://x-callback-url/create?title=Hi&x-success=app%3A%2F%2Fdone", false);
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0], "app://done?identifier=" + answer.outcome.success->front().second);
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM setting WHERE key = 'xcallback.receipts' AND value = '[]'"), 1);

  // Refused URLs and a locked application still answer at x-error.
  (void)intake.handle("ravonotes://x-callback-url/Bogus?x-error=app://e", false);
  (void)intake.handle("ravonotes://x-callback-url/create?title=Hi&x-error=app://e&x-success=app://ok", true);
  (void)intake.handle("ravonotes://x-callback-url/create?title=Hi&x-success=javascript:alert(1)", false);
  EXPECT_EQ(opener.opened, (std::vector<std::string>{
                               opener.opened[0],
                               "app://e?errorCode=5&errorMessage=Action%20not%20supported",
                               "app://e?errorCode=6&errorMessage=Ravo%20Notes%20is%20locked.%20Unlock%20it%2C%20then%"
                               "20try%20again.",
                           }));
}

}  // namespace
}  // namespace ravo
