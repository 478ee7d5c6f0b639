#include "RavoNotesAutomation/MCP/LineReader.h"

#include <unistd.h>

#include <cerrno>

namespace ravo {

LineReader::LineReader(ChunkSource chunk) : chunk_(std::move(chunk)) {}

std::optional<std::string> LineReader::nextLine() {
  for (;;) {
    const std::size_t newline = buffer_.find('\n', scanned_);
    if (newline != std::string::npos) {
      std::size_t end = newline;
      if (end > start_ && buffer_[end - 1] == '\r') --end;
      std::string line = buffer_.substr(start_, end - start_);
      start_ = scanned_ = newline + 1;
      compact();
      return line;
    }
    scanned_ = buffer_.size();
    if (finished_) break;
    std::optional<std::string> more = chunk_();
    if (!more || more->empty()) {
      finished_ = true;
    } else {
      buffer_.append(*more);
    }
  }
  if (start_ >= buffer_.size()) return std::nullopt;
  std::string last = buffer_.substr(start_);
  buffer_.clear();
  start_ = scanned_ = 0;
  return last;
}

void LineReader::compact() {
  if (start_ == buffer_.size()) {
    buffer_.clear();  // keeps the storage
    start_ = scanned_ = 0;
  } else if (start_ > 65535 && start_ * 2 >= buffer_.size()) {
    buffer_.erase(0, start_);
    scanned_ -= start_;
    start_ = 0;
  }
}

LineReader::ChunkSource LineReader::fileDescriptorSource(int fd) {
  return [fd]() -> std::optional<std::string> {
    std::string chunk(65536, '\0');
    for (;;) {
      const ssize_t count = ::read(fd, chunk.data(), chunk.size());
      if (count > 0) {
        chunk.resize(static_cast<std::size_t>(count));
        return chunk;
      }
      if (count < 0 && errno == EINTR) continue;
      return std::nullopt;
    }
  };
}

}  // namespace ravo
