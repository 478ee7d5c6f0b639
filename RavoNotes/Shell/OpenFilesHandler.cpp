#include "RavoNotes/Shell/OpenFilesHandler.h"

#include <algorithm>
#include <cctype>

#include "RavoNotesCore/Database/Executor.h"
#include "RavoNotesCore/Session/DebounceScheduler.h"
#include "RavoNotesCore/Support/Log.h"

namespace ravo::app {
namespace {

const log::Logger& appLog() {
  static const log::Logger logger("app");
  return logger;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendFileReport(FileImportReport& total, const FileImportReport& file) {
  total.created += file.created;
  total.skipped += file.skipped;
  total.attachmentsCopied += file.attachmentsCopied;
  total.warnings.insert(total.warnings.end(), file.warnings.begin(), file.warnings.end());
  total.errors.insert(total.errors.end(), file.errors.begin(), file.errors.end());
  total.createdNoteIds.insert(total.createdNoteIds.end(), file.createdNoteIds.begin(), file.createdNoteIds.end());
}

}  // namespace

std::shared_ptr<OpenFilesHandler> OpenFilesHandler::make(std::shared_ptr<DebounceScheduler> scheduler,
                                                         std::shared_ptr<Executor> mainLoop,
                                                         std::shared_ptr<Executor> background) {
  return std::shared_ptr<OpenFilesHandler>(
      new OpenFilesHandler(std::move(scheduler), std::move(mainLoop), std::move(background)));
}

OpenFilesHandler::OpenFilesHandler(std::shared_ptr<DebounceScheduler> scheduler, std::shared_ptr<Executor> mainLoop,
                                   std::shared_ptr<Executor> background)
    : scheduler_(std::move(scheduler)), mainLoop_(std::move(mainLoop)), background_(std::move(background)) {}

std::optional<std::filesystem::path> OpenFilesHandler::filePath(const std::string& uri) {
  // file:///path or file://localhost/path, percent-escapes decoded.
  std::string_view rest = uri;
  const std::string_view scheme = "file://";
  if (rest.size() < scheme.size() ||
      !std::equal(scheme.begin(), scheme.end(), rest.begin(), [](char a, char b) { return a == std::tolower(b); })) {
    return std::nullopt;
  }
  rest.remove_prefix(scheme.size());
  if (rest.substr(0, 9) == "localhost") rest.remove_prefix(9);
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
      path.push_back(static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2])));
      i += 2;
    } else if (rest[i] == '?' || rest[i] == '#') {
      break;
    } else {
      path.push_back(rest[i]);
    }
  }
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return std::filesystem::path(path);
}

void OpenFilesHandler::open(const std::vector<std::string>& uris) {
  const auto now = scheduler_->now();
  std::erase_if(recent_, [&](const auto& entry) { return now - entry.second >= repeatWindow; });
  for (const std::string& uri : uris) {
    const std::optional<std::filesystem::path> file = filePath(uri);
    if (!file) continue;
    const std::filesystem::path key = file->lexically_normal();
    if (recent_.count(key) > 0) continue;
    recent_[key] = now;
    if (pending_.size() >= maxWaiting) {
      appLog().error("open files: dropped a file, too many waiting");
      break;
    }
    pending_.push_back(*file);
  }
  run();
}

void OpenFilesHandler::attach(Target target) {
  target_ = std::move(target);
  run();
}

void OpenFilesHandler::lockWillEngage() {
  runLockFlag_->store(true);
}

void OpenFilesHandler::run() {
  if (isRunning_ || pending_.empty() || !target_) return;
  if (target_->isLocked()) return;
  if (target_->isBusy()) {
    appLog().notice("open files: " + std::to_string(pending_.size()) + " waiting for a backup or restore to end");
    scheduleRetry();
    return;
  }
  isRunning_ = true;
  target_->beginOperation();
  std::vector<std::filesystem::path> batch(pending_.begin(), pending_.end());
  pending_.clear();
  runLockFlag_ = std::make_shared<std::atomic<bool>>(false);
  target_->prepare();
  std::weak_ptr<OpenFilesHandler> weak = weak_from_this();
  background_->execute(
      [weak, batch = std::move(batch), service = target_->service, flag = runLockFlag_, mainLoop = mainLoop_] {
        Outcome outcome = importFiles(batch, *service, flag);
        mainLoop->execute([weak, outcome = std::move(outcome)]() mutable {
          if (auto handler = weak.lock()) handler->finish(std::move(outcome));
        });
      });
}

void OpenFilesHandler::scheduleRetry() {
  if (retry_) return;
  std::weak_ptr<OpenFilesHandler> weak = weak_from_this();
  retry_ = scheduler_->schedule(retryInterval, [weak] {
    if (auto handler = weak.lock()) {
      handler->retry_.reset();
      handler->run();
    }
  });
}

OpenFilesHandler::Outcome OpenFilesHandler::importFiles(const std::vector<std::filesystem::path>& batch,
                                                        FileImportService& service,
                                                        const std::shared_ptr<std::atomic<bool>>& flag) {
  Outcome outcome;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (flag->load()) {
      outcome.remaining.assign(batch.begin() + static_cast<std::ptrdiff_t>(i), batch.end());
      break;
    }
    FileImportReport file;
    try {
      file = service.importFile(batch[i], [&flag] { return flag->load(); });
    } catch (const std::exception& error) {
      outcome.report.errors.push_back(batch[i].filename().string() + ": " + error.what());
      continue;
    }
    appendFileReport(outcome.report, file);
    if (file.wasCancelled) {
      outcome.remaining.assign(batch.begin() + static_cast<std::ptrdiff_t>(i), batch.end());
      break;
    }
  }
  return outcome;
}

void OpenFilesHandler::finish(Outcome outcome) {
  if (target_) target_->endOperation();
  isRunning_ = false;
  const std::size_t kept = std::min(outcome.remaining.size(), maxWaiting);
  pending_.insert(pending_.begin(), outcome.remaining.begin(),
                  outcome.remaining.begin() + static_cast<std::ptrdiff_t>(kept));
  if (!target_) return;
  target_->didImport();
  const FileImportReport& report = outcome.report;
  if (target_->isLocked()) {
    appLog().notice("open files: " + std::to_string(report.created) + " imported, result not shown while locked");
  } else {
    if (!report.createdNoteIds.empty() && !target_->show(report.createdNoteIds.back())) {
      appLog().error("open files: the imported note could not be shown");
    }
    if (!report.errors.empty() || report.skipped > 0) target_->report(report);
  }
  run();
}

std::string OpenFilesHandler::reportText(const std::string& headline, const FileImportReport& report) {
  std::vector<std::string> problems = report.errors;
  problems.insert(problems.end(), report.warnings.begin(), report.warnings.end());
  std::string text = headline;
  const std::size_t shown = std::min(problems.size(), maxReportLines);
  for (std::size_t i = 0; i < shown; ++i) text += "\n" + problems[i];
  if (problems.size() > shown) text += "\n\u2026 and " + std::to_string(problems.size() - shown) + " more.";
  return text;
}

}  // namespace ravo::app
