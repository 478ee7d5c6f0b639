#include "RavoNotesCore/Attachments/BatchLock.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "RavoNotesCore/Attachments/FileWriteError.h"

namespace ravo {

std::shared_ptr<BatchLock> BatchLock::acquire(FileSystem& fileSystem, const std::filesystem::path& lockFile,
                                              int attempts) {
  for (int made = 1;; ++made) {
    std::unique_ptr<FileSystem::Lock> lock;
    try {
      lock = fileSystem.tryLock(lockFile, 0600);
    } catch (const std::system_error& error) {
      throw FileWriteError(lockFile, error.code().value());
    }
    if (lock) return std::shared_ptr<BatchLock>(new BatchLock(std::move(lock)));
    if (made >= attempts) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

BatchLock::~BatchLock() {
  release();
}

void BatchLock::release() {
  std::unique_ptr<FileSystem::Lock> dropped;
  std::lock_guard<std::mutex> guard(mutex_);
  dropped = std::move(lock_);
}

bool BatchLock::isHeld() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return lock_ != nullptr;
}

}  // namespace ravo
