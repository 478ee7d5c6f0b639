#pragma once
// Files opened with the application (from a file manager's "Open With", a
// drop on the dock, `gio open`): taken as file: URIs, repeats within a
// second ignored, kept while the library is not open, while the application
// lock is on or while a backup or restore runs, then imported one file at a
// time off the main loop. Afterwards the library window is refreshed, the
// last note created is shown, and skipped files and errors are reported.
//
// At most maxWaiting files wait; a list that arrives when that many wait is
// dropped from there on (logged). While a backup or restore runs, the
// handler tries again every retryInterval. The lock engaging during a run
// stops it before its next file; what was not imported goes back to the
// head of the queue and is imported after unlocking, and nothing of that
// run is shown.
//
// Threads: every member on the main loop; imports run on the background
// executor and report back through the main loop.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ravo {
class DebounceScheduler;
class Executor;
class ScheduledAction;
}  // namespace ravo

namespace ravo::app {

// What importing files produced, added up over a run.
struct FileImportReport {
  std::int64_t created = 0;
  std::int64_t skipped = 0;
  std::int64_t attachmentsCopied = 0;
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
  std::vector<std::string> createdNoteIds;
  bool wasCancelled = false;  // the importer stopped early when asked
};

// Imports one file into the library. Called on the background executor.
class FileImportService {
 public:
  virtual ~FileImportService() = default;
  // Throws on failure; what() is the text the report shows.
  [[nodiscard]] virtual FileImportReport importFile(const std::filesystem::path& file,
                                                    const std::function<bool()>& isCancelled) = 0;
};

class OpenFilesHandler : public std::enable_shared_from_this<OpenFilesHandler> {
 public:
  static constexpr std::size_t maxWaiting = 200;
  static constexpr std::chrono::seconds repeatWindow{1};
  static constexpr std::chrono::seconds retryInterval{1};
  static constexpr std::size_t maxReportLines = 6;

  // What the handler needs of the application; every action runs on the
  // main loop.
  struct Target {
    std::shared_ptr<FileImportService> service;
    std::function<bool()> isLocked;
    std::function<bool()> isBusy;  // a backup or restore runs
    std::function<void()> beginOperation;
    std::function<void()> endOperation;
    std::function<void()> prepare;    // writes the open notes' pending edits
    std::function<void()> didImport;  // refreshes the library window
    std::function<bool(const std::string& noteId)> show;
    std::function<void(const FileImportReport& report)> report;
  };

  // `scheduler` gives the time and runs the retries on the main loop;
  // `mainLoop` and `background` run the import's parts.
  [[nodiscard]] static std::shared_ptr<OpenFilesHandler> make(std::shared_ptr<DebounceScheduler> scheduler,
                                                              std::shared_ptr<Executor> mainLoop,
                                                              std::shared_ptr<Executor> background);

  // Takes a list of URIs as the desktop hands them over; others than file:
  // URIs are passed over.
  void open(const std::vector<std::string>& uris);
  // Attaches the application once the library is open; starts a run.
  void attach(Target target);
  // Starts a run when files wait and nothing stops it.
  void run();
  // The application lock is about to engage: a run stops before its next file.
  void lockWillEngage();
  // The lock was released: waiting files are imported.
  void lockDidRelease() { run(); }

  [[nodiscard]] std::size_t waitingCount() const { return pending_.size(); }
  [[nodiscard]] bool isRunning() const { return isRunning_; }

  // The alert's text: the headline, then at most maxReportLines errors and
  // warnings, then "… and N more." for those left out.
  [[nodiscard]] static std::string reportText(const std::string& headline, const FileImportReport& report);
  // The local path of a file: URI, none for anything else.
  [[nodiscard]] static std::optional<std::filesystem::path> filePath(const std::string& uri);

 private:
  OpenFilesHandler(std::shared_ptr<DebounceScheduler> scheduler, std::shared_ptr<Executor> mainLoop,
                   std::shared_ptr<Executor> background);
  struct Outcome {
    FileImportReport report;
    std::vector<std::filesystem::path> remaining;
  };
  static Outcome importFiles(const std::vector<std::filesystem::path>& batch, FileImportService& service,
                             const std::shared_ptr<std::atomic<bool>>& flag);
  void scheduleRetry();
  void finish(Outcome outcome);

  // Constant after construction.
  std::shared_ptr<DebounceScheduler> scheduler_;
  std::shared_ptr<Executor> mainLoop_;
  std::shared_ptr<Executor> background_;

  std::optional<Target> target_;
  std::deque<std::filesystem::path> pending_;
  bool isRunning_ = false;
  std::shared_ptr<std::atomic<bool>> runLockFlag_ = std::make_shared<std::atomic<bool>>(false);
  std::map<std::filesystem::path, std::chrono::nanoseconds> recent_;
  std::shared_ptr<ScheduledAction> retry_;
};

}  // namespace ravo::app
