#pragma once
// An exclusive flock on a lock file, held by one owner at a time.
//
// Guards an attachment staging batch (and other lock files of the library):
// the process that made a batch holds its lock until the batch is installed or
// discarded; the system drops the lock when the process ends, which is how a
// later recovery knows it may take the batch over.
//
// Thread-safety: release() and destruction may race from any threads; the
// descriptor is closed exactly once.
#include <filesystem>
#include <memory>
#include <mutex>

namespace ravo {

class BatchLock {
 public:
  // Opens `lockFile` read-write (created with mode 0644, never through a
  // symbolic link, closed on exec) and tries an exclusive non-blocking flock
  // up to `attempts` times, 10 ms apart while another holder has it.
  // Returns the held lock, or nullptr when it stays held elsewhere.
  // Throws FileWriteError with the path when the file cannot be opened.
  [[nodiscard]] static std::shared_ptr<BatchLock> acquire(const std::filesystem::path& lockFile, int attempts);

  BatchLock(const BatchLock&) = delete;
  BatchLock& operator=(const BatchLock&) = delete;
  ~BatchLock();

  // Closes the descriptor (dropping the lock). Idempotent.
  void release();
  [[nodiscard]] bool isHeld() const;

 private:
  explicit BatchLock(int fd) : fd_(fd) {}

  mutable std::mutex mutex_;
  int fd_;  // guarded by mutex_; -1 once released
};

}  // namespace ravo
