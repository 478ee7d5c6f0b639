#pragma once
// The reading end of one of the child's output pipes, read without blocking
// into a buffer with a cap. The runner polls both drains together with the
// child's pidfd on its own thread, so no thread of ours waits on a pipe.
#include <cstddef>
#include <string>

#include "RavoNotesCore/Support/UniqueDescriptor.h"

namespace ravo::internal {

class Drain {
 public:
  Drain(UniqueDescriptor pipe, std::size_t limit) : pipe_(std::move(pipe)), limit_(limit) {}

  // Reads what the pipe holds now. Returns false once the pipe reached end of
  // file (or failed), when the descriptor is closed; bytes past the limit set
  // overflowed() and are dropped.
  bool readAvailable();
  [[nodiscard]] bool open() const { return pipe_.valid(); }
  [[nodiscard]] int descriptor() const { return pipe_.get(); }
  [[nodiscard]] bool overflowed() const { return overflowed_; }
  // Stops reading; a writer then gets SIGPIPE or EPIPE.
  void close() { pipe_.reset(); }
  [[nodiscard]] std::string take() { return std::move(data_); }

 private:
  UniqueDescriptor pipe_;
  std::size_t limit_;
  std::string data_;
  bool overflowed_ = false;
};

}  // namespace ravo::internal
