#include <gtest/gtest.h>

#include "RavoNotes/Shell/OpenFilesHandler.h"
#include "RavoNotesCore/Database/Executor.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/ManualDebounceScheduler.h"

namespace ravo::app {
namespace {

using namespace std::chrono_literals;

// Imports by name: "fail-*" throws, "stop-*" reports that it stopped early,
// every other file makes one note named after it. Runs `during` before each file.
class FakeImporter final : public FileImportService {
 public:
  FileImportReport importFile(const std::filesystem::path& file, const std::function<bool()>& isCancelled) override {
    if (during) during(file);
    imported.push_back(file.filename().string());
    const std::string name = file.filename().string();
    if (name.rfind("fail-", 0) == 0) throw std::runtime_error("not a text file");
    FileImportReport report;
    if (name.rfind("stop-", 0) == 0 && isCancelled()) {
      report.wasCancelled = true;
      return report;
    }
    if (name.rfind("skip-", 0) == 0) {
      report.skipped = 1;
      return report;
    }
    report.created = 1;
    report.createdNoteIds.push_back("note-" + name);
    return report;
  }
  std::vector<std::string> imported;
  std::function<void(const std::filesystem::path&)> during;
};

class OpenFilesHandlerTest : public ::testing::Test {
 protected:
  OpenFilesHandlerTest() {
    target_.service = importer_;
    target_.isLocked = [this] { return locked_; };
    target_.isBusy = [this] { return busy_; };
    target_.beginOperation = [this] { ++operations_; };
    target_.endOperation = [this] { --operations_; };
    target_.prepare = [this] { ++prepared_; };
    target_.didImport = [] {};
    target_.show = [this](const std::string& id) {
      shown_.push_back(id);
      return true;
    };
    target_.report = [this](const FileImportReport& report) { reports_.push_back(report); };
  }
  // Runs the import and its return to the main loop.
  void settle() {
    while (background_->runPending() + mainLoop_->runPending() > 0) {
    }
  }
  static std::string uri(const std::string& name) { return "file:///home/u/" + name; }

  std::shared_ptr<testing::ManualDebounceScheduler> scheduler_ = std::make_shared<testing::ManualDebounceScheduler>();
  std::shared_ptr<ManualExecutor> mainLoop_ = std::make_shared<ManualExecutor>();
  std::shared_ptr<ManualExecutor> background_ = std::make_shared<ManualExecutor>();
  std::shared_ptr<OpenFilesHandler> handler_ = OpenFilesHandler::make(scheduler_, mainLoop_, background_);
  std::shared_ptr<FakeImporter> importer_ = std::make_shared<FakeImporter>();
  OpenFilesHandler::Target target_;
  bool locked_ = false, busy_ = false;
  int operations_ = 0, prepared_ = 0;
  std::vector<std::string> shown_;
  std::vector<FileImportReport> reports_;
};

TEST_F(OpenFilesHandlerTest, FilesWaitForTheLibraryRepeatsWithinASecondAreIgnoredAndOthersPassedOver) {
  handler_->open({uri("a.md"), "https://example.com/x", uri("b.md"), uri("a.md")});
  handler_->open({uri("./a.md")});
  EXPECT_EQ(handler_->waitingCount(), 2u) << "before the library is open files only wait";
  scheduler_->advance(1s);
  handler_->open({uri("a.md")});
  EXPECT_EQ(handler_->waitingCount(), 3u) << "a second later the same file counts again";

  handler_->attach(target_);
  EXPECT_TRUE(handler_->isRunning());
  EXPECT_EQ(operations_, 1) << "a run counts as a library operation";
  settle();
  EXPECT_EQ(importer_->imported, (std::vector<std::string>{"a.md", "b.md", "a.md"}));
  EXPECT_EQ(operations_, 0);
  EXPECT_EQ(prepared_, 1);
  EXPECT_EQ(shown_, std::vector<std::string>{"note-a.md"}) << "the last note created is shown";
  EXPECT_TRUE(reports_.empty());
}

TEST_F(OpenFilesHandlerTest, TwoHundredFilesWaitAndTheRestOfAListIsDropped) {
  testing::LogCapture log;
  std::vector<std::string> many;
  for (int i = 0; i < 200; ++i) many.push_back(uri("n" + std::to_string(i)));
  handler_->open(many);
  handler_->open({uri("late1"), uri("late2"), uri("late3")});
  EXPECT_EQ(handler_->waitingCount(), 200u);
  EXPECT_EQ(log.messages(log::Level::error), std::vector<std::string>{"open files: dropped a file, too many waiting"});
}

TEST_F(OpenFilesHandlerTest, ABackupMakesFilesWaitAndRetryEverySecond) {
  testing::LogCapture log;
  busy_ = true;
  handler_->attach(target_);
  handler_->open({uri("a.md"), uri("b.md")});
  scheduler_->advance(2500ms);
  EXPECT_EQ(log.messages(log::Level::notice),
            std::vector<std::string>(3, "open files: 2 waiting for a backup or restore to end"));
  busy_ = false;
  scheduler_->advance(1s);
  settle();
  EXPECT_EQ(importer_->imported.size(), 2u);
  EXPECT_EQ(scheduler_->pendingCount(), 0u);
}

TEST_F(OpenFilesHandlerTest, TheLockDuringARunPutsTheRestBackAndShowsNothing) {
  testing::LogCapture log;
  handler_->attach(target_);
  importer_->during = [this](const std::filesystem::path& file) {
    if (file.filename() == "stop-b") {
      locked_ = true;
      handler_->lockWillEngage();
    }
  };
  handler_->open({uri("a"), uri("stop-b"), uri("c")});
  handler_->open({uri("arrived-meanwhile")});
  settle();
  EXPECT_EQ(importer_->imported, (std::vector<std::string>{"a", "stop-b"}));
  EXPECT_EQ(handler_->waitingCount(), 3u) << "the stopped file, the rest and the newcomer";
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(log.messages(log::Level::notice),
            std::vector<std::string>{"open files: 1 imported, result not shown while locked"});

  importer_->during = nullptr;
  locked_ = false;
  handler_->lockDidRelease();
  settle();
  EXPECT_EQ(importer_->imported, (std::vector<std::string>{"a", "stop-b", "stop-b", "c", "arrived-meanwhile"}));
  EXPECT_EQ(shown_, std::vector<std::string>{"note-arrived-meanwhile"});
  EXPECT_EQ(handler_->waitingCount(), 0u);
}

TEST_F(OpenFilesHandlerTest, FailuresAndSkipsAreReportedWithoutStoppingTheRun) {
  handler_->attach(target_);
  handler_->open({uri("fail-one.pdf"), uri("skip-two"), uri("ok")});
  settle();
  EXPECT_EQ(importer_->imported.size(), 3u);
  EXPECT_EQ(shown_, std::vector<std::string>{"note-ok"});
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].errors, std::vector<std::string>{"fail-one.pdf: not a text file"});
  EXPECT_EQ(reports_[0].skipped, 1);

  FileImportReport nine;
  for (int i = 1; i <= 5; ++i) nine.errors.push_back("e" + std::to_string(i));
  for (int i = 1; i <= 4; ++i) nine.warnings.push_back("w" + std::to_string(i));
  EXPECT_EQ(OpenFilesHandler::reportText("3 files", nine), "3 files\ne1\ne2\ne3\ne4\ne5\nw1\n\u2026 and 3 more.");
}

TEST(OpenFilesHandlerURITest, ReadsLocalFileURIsOnly) {
  const std::pair<const char*, std::optional<std::filesystem::path>> cases[] = {
      {"file:///home/u/My%20Notes/a.md", "/home/u/My Notes/a.md"},
      {"FILE://localhost/tmp/x", "/tmp/x"},
      {"file://otherhost/tmp/x", std::nullopt},
      {"file:///tmp/nul%00byte", std::nullopt},
      {"ravonotes://x-callback-url/open-note", std::nullopt},
      {"/plain/path", std::nullopt},
  };
  for (const auto& [uri, path] : cases) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(OpenFilesHandler::filePath(uri), path);
  }
}

}  // namespace
}  // namespace ravo::app
