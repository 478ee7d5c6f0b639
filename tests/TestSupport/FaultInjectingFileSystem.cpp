#include "TestSupport/FaultInjectingFileSystem.h"

#include <cerrno>
#include <csignal>
#include <system_error>

namespace ravo::testing {

namespace {

class FaultyFile final : public FileSystem::File {
 public:
  FaultyFile(FaultInjectingFileSystem& owner, std::unique_ptr<File> target)
      : owner_(owner), target_(std::move(target)) {}

  std::size_t read(void* buffer, std::size_t size) override {
    owner_.enter(FileSystem::Operation::read, path());
    return target_->read(buffer, size);
  }
  void write(std::string_view data) override {
    owner_.enter(FileSystem::Operation::write, path());
    target_->write(data);
  }
  void sync() override {
    owner_.enter(FileSystem::Operation::syncFile, path());
    target_->sync();
  }
  void seek(std::uint64_t offset) override { target_->seek(offset); }
  void truncate(std::uint64_t size) override {
    owner_.enter(FileSystem::Operation::truncateFile, path());
    target_->truncate(size);
  }
  FileStatus status() override {
    owner_.enter(FileSystem::Operation::statusFile, path());
    return target_->status();
  }
  void close() override {
    owner_.enter(FileSystem::Operation::closeFile, path());
    target_->close();
  }
  const std::filesystem::path& path() const override { return target_->path(); }
  int descriptor() const override { return target_->descriptor(); }

 private:
  FaultInjectingFileSystem& owner_;
  std::unique_ptr<File> target_;
};

}  // namespace

void FaultInjectingFileSystem::failOn(Operation operation, std::uint64_t occurrence, int error) {
  std::lock_guard<std::mutex> guard(mutex_);
  faults_.push_back({operation, occurrence, error});
}

void FaultInjectingFileSystem::failCall(std::uint64_t call, int error) {
  std::lock_guard<std::mutex> guard(mutex_);
  failingCalls_.emplace_back(calls_ + call, error);
}

void FaultInjectingFileSystem::crashAfter(std::uint64_t calls) {
  std::lock_guard<std::mutex> guard(mutex_);
  crashLimit_ = calls_ + calls;
}

void FaultInjectingFileSystem::killAfter(std::uint64_t calls) {
  std::lock_guard<std::mutex> guard(mutex_);
  crashLimit_ = calls_ + calls;
  kill_ = true;
}

void FaultInjectingFileSystem::reset() {
  std::lock_guard<std::mutex> guard(mutex_);
  faults_.clear();
  failingCalls_.clear();
  seen_.clear();
  calls_ = 0;
  crashLimit_.reset();
  kill_ = false;
  crashed_ = false;
}

bool FaultInjectingFileSystem::crashed() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return crashed_;
}

std::uint64_t FaultInjectingFileSystem::calls() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return calls_;
}

void FaultInjectingFileSystem::enter(Operation operation, const std::filesystem::path& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  ++calls_;
  if (crashLimit_ && calls_ > *crashLimit_) {
    if (kill_) ::raise(SIGKILL);
    crashed_ = true;
  }
  if (crashed_) {
    throw std::system_error(EIO, std::generic_category(),
                            "simulated crash at " + std::string(operationName(operation)) + " " + path.string());
  }
  for (const auto& [call, error] : failingCalls_) {
    if (call == calls_) {
      throw std::system_error(error, std::generic_category(),
                              "injected fault at " + std::string(operationName(operation)) + " " + path.string());
    }
  }
  auto index = static_cast<std::size_t>(operation);
  if (seen_.size() <= index) seen_.resize(index + 1, 0);
  std::uint64_t occurrence = ++seen_[index];
  for (const Fault& fault : faults_) {
    if (fault.operation == operation && fault.occurrence == occurrence) {
      throw std::system_error(fault.error, std::generic_category(),
                              "injected fault at " + std::string(operationName(operation)) + " " + path.string());
    }
  }
}

std::unique_ptr<FileSystem::File> FaultInjectingFileSystem::open(const std::filesystem::path& path, OpenMode mode,
                                                                 std::uint32_t permissions) {
  enter(Operation::open, path);
  return std::make_unique<FaultyFile>(*this, target_.open(path, mode, permissions));
}

std::optional<FileStatus> FaultInjectingFileSystem::status(const std::filesystem::path& path, bool follow) {
  enter(Operation::status, path);
  return target_.status(path, follow);
}

std::vector<std::string> FaultInjectingFileSystem::list(const std::filesystem::path& folder) {
  enter(Operation::list, folder);
  return target_.list(folder);
}

void FaultInjectingFileSystem::makeFolder(const std::filesystem::path& path, std::uint32_t permissions) {
  enter(Operation::makeFolder, path);
  target_.makeFolder(path, permissions);
}

void FaultInjectingFileSystem::removeFolder(const std::filesystem::path& path) {
  enter(Operation::removeFolder, path);
  target_.removeFolder(path);
}

void FaultInjectingFileSystem::syncFolder(const std::filesystem::path& path) {
  enter(Operation::syncFolder, path);
  target_.syncFolder(path);
}

void FaultInjectingFileSystem::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  enter(Operation::rename, from);
  target_.rename(from, to);
}

void FaultInjectingFileSystem::renameExclusive(const std::filesystem::path& from, const std::filesystem::path& to) {
  enter(Operation::renameExclusive, from);
  target_.renameExclusive(from, to);
}

void FaultInjectingFileSystem::link(const std::filesystem::path& from, const std::filesystem::path& to) {
  enter(Operation::link, from);
  target_.link(from, to);
}

void FaultInjectingFileSystem::unlink(const std::filesystem::path& path) {
  enter(Operation::unlink, path);
  target_.unlink(path);
}

std::unique_ptr<FileSystem::Lock> FaultInjectingFileSystem::tryLock(const std::filesystem::path& path,
                                                                    std::uint32_t permissions) {
  enter(Operation::lock, path);
  return target_.tryLock(path, permissions);
}

std::optional<std::string> FaultInjectingFileSystem::attribute(const std::filesystem::path& path,
                                                               const std::string& name) {
  enter(Operation::getAttribute, path);
  return target_.attribute(path, name);
}

void FaultInjectingFileSystem::setAttribute(const std::filesystem::path& path, const std::string& name,
                                            std::string_view value) {
  enter(Operation::setAttribute, path);
  target_.setAttribute(path, name, value);
}

}  // namespace ravo::testing
