#pragma once
// An exclusive lock on a lock file, held by one owner at a time.
//
// Guards an attachment staging batch (and other lock files of the library):
// the process that made a batch holds its lock until the batch is installed or
// discarded; the system drops the lock when the process ends, which is how a
// later recovery knows it may take the batch over.
//
// Thread-safety: release() and destruction may race from any threads; the
// lock is dropped exactly once.
#include <filesystem>
#include <memory>
#include <mutex>

#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {

class BatchLock {
 public:
  // Opens `lockFile` (created with mode 0600, never through a symbolic link)
  // and tries an exclusive lock without waiting up to `attempts` times, 10 ms
  // apart while another holder has it. Returns the held lock, or nullptr when
  // it stays held elsewhere. Throws FileWriteError with the path when the file
  // cannot be opened. `fileSystem` must outlive the lock.
  [[nodiscard]] static std::shared_ptr<BatchLock> acquire(FileSystem& fileSystem, const std::filesystem::path& lockFile,
                                                          int attempts);
  // The same on the real disk.
  [[nodiscard]] static std::shared_ptr<BatchLock> acquire(const std::filesystem::path& lockFile, int attempts) {
    return acquire(realFileSystem(), lockFile, attempts);
  }

  BatchLock(const BatchLock&) = delete;
  BatchLock& operator=(const BatchLock&) = delete;
  ~BatchLock();

  // Drops the lock. Idempotent.
  void release();
  [[nodiscard]] bool isHeld() const;

 private:
  explicit BatchLock(std::unique_ptr<FileSystem::Lock> lock) : lock_(std::move(lock)) {}

  mutable std::mutex mutex_;
  std::unique_ptr<FileSystem::Lock> lock_;  // guarded by mutex_; null once released
};

}  // namespace ravo
