#include "RavoNotesCore/Attachments/BatchLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "RavoNotesCore/Attachments/FileWriteError.h"

namespace ravo {

std::shared_ptr<BatchLock> BatchLock::acquire(const std::filesystem::path& lockFile, int attempts) {
  int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) throw FileWriteError(lockFile, errno);
  int made = 0;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::shared_ptr<BatchLock>(new BatchLock(fd));
    int error = errno;
    if (error == EINTR) continue;
    ++made;
    if (error != EWOULDBLOCK || made >= attempts) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(fd);
  return nullptr;
}

BatchLock::~BatchLock() {
  release();
}

void BatchLock::release() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool BatchLock::isHeld() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return fd_ >= 0;
}

}  // namespace ravo
