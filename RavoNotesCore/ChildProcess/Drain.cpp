#include "RavoNotesCore/ChildProcess/internal/Drain.h"

#include <unistd.h>

#include <cerrno>

namespace ravo::internal {

bool Drain::readAvailable() {
  char buffer[65536];
  while (pipe_.valid()) {
    const ssize_t count = ::read(pipe_.get(), buffer, sizeof buffer);
    if (count > 0) {
      const std::size_t room = limit_ - data_.size();
      const std::size_t kept = static_cast<std::size_t>(count) < room ? static_cast<std::size_t>(count) : room;
      data_.append(buffer, kept);
      if (kept < static_cast<std::size_t>(count)) {
        overflowed_ = true;
      }
      continue;
    }
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return true;
    }
    pipe_.reset();  // end of file, or a failure that ends the stream alike
  }
  return false;
}

}  // namespace ravo::internal
