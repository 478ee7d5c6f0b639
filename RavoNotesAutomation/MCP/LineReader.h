#pragma once
// LineReader: splits a stream of byte chunks into lines.
//
// A line ends at a line feed; a carriage return just before it is dropped.
// The bytes after the last line feed are handed out once as a final line
// (a final carriage return is kept there), then the reader reports the end.
// Lines have no length limit. The buffer is compacted only after 64 KiB and
// half of it have been handed out, so many short lines do not copy it again
// and again.
//
// Not thread-safe: one reader belongs to one thread.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace ravo {

class LineReader {
 public:
  // Returns the next bytes of the stream; none or an empty chunk marks the end.
  using ChunkSource = std::function<std::optional<std::string>()>;

  explicit LineReader(ChunkSource chunk);

  // The next line without its terminator, or none at the end of the stream.
  [[nodiscard]] std::optional<std::string> nextLine();

  // A chunk source over a file descriptor: returns whatever bytes are
  // available, blocking until some are, and none at the end of input or on a
  // read error. The descriptor is not owned.
  [[nodiscard]] static ChunkSource fileDescriptorSource(int fd);

 private:
  void compact();

  ChunkSource chunk_;
  std::string buffer_;
  std::size_t start_ = 0;
  std::size_t scanned_ = 0;
  bool finished_ = false;
};

}  // namespace ravo
