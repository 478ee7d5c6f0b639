#pragma once
// The standard streams as the command bodies see them. Every command reads and
// writes through a CLIIO instead of the process streams, so tests can run the
// whole tool in memory.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ravo {

struct CLIIO {
  // All of standard input, read to its end.
  std::function<std::string()> readStdin;
  bool stdinIsTTY = false;
  // Writes bytes to standard output; reports nothing.
  std::function<void(std::string_view)> write;
  // Writes text to standard error as it is; reports nothing.
  std::function<void(std::string_view)> writeError;
  bool stdoutIsTTY = false;
  // The next line of standard input without its line feed (and a carriage
  // return before it), or none at the end. Optional.
  std::function<std::optional<std::string>()> readLine;
  // Reads at most `limit` bytes of standard input; throws std::system_error
  // on a read error. Optional.
  std::function<std::string(std::int64_t limit)> readStdinBounded;
  // Writes bytes to standard output; throws std::system_error when the write
  // fails (for instance when the reader of a pipe has gone). Optional.
  std::function<void(std::string_view)> writeChecked;

  // The process streams. Standard input is read lazily, on demand. A write to
  // standard output whose reader has gone ends the process by SIGPIPE, silently.
  static CLIIO standard();
  // The error number of the first failed write of the standard streams'
  // `write` (which reports nothing to its caller), or 0. The entry turns such a
  // failure, such as a full disk, into a failed run.
  static int standardOutputFailure();

  // At most `limit` bytes of standard input: through readStdinBounded when
  // present, else the first `limit` bytes of readStdin.
  [[nodiscard]] std::string readStdinLimited(std::int64_t limit) const;
};

}  // namespace ravo
