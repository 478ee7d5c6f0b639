#pragma once
// Running one outside program to its end under limits.
//
// ProcessRunner::run starts the program with posix_spawn (no shell: the
// arguments reach it exactly as given), standard input on /dev/null and
// standard output and error on two pipes, in a process group of its own and
// with every descriptor beyond 0-2 closed, so no lock file or socket of ours
// reaches it. Both pipes are read all the time, so a child that writes
// megabytes never blocks. The wait is on a pidfd with poll(), timed on the
// monotonic clock and woken at least every 0.25 s to ask the cancellation
// test.
//
// Stopping (time-out, cancellation, output over the cap): SIGTERM to the
// child's group, up to 2 s grace, then SIGKILL to the group; when run returns
// or throws, the child no longer exists. A child that ended is always
// returned with its output, even when the deadline passed in the same moment.
// A grandchild that keeps a pipe open after the child ended is waited for at
// most until the deadline; then the group is killed and what was read so far
// is returned.
//
// Blocking; call it off the main thread. Calls on different threads share
// nothing.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

// The program could not be started (missing, not executable, ...).
class ProcessStartError : public Error {
 public:
  ProcessStartError(std::filesystem::path executable, int code) : executable(std::move(executable)), code(code) {}
  // "<path> could not be started (<system text>)"
  [[nodiscard]] std::string description() const override;

  std::filesystem::path executable;
  int code;  // errno
};

namespace ProcessRunner {

struct Output {
  // The exit code of a normal exit; the signal number when a signal ended the
  // child (terminatedBySignal). Not interpreted here: a non-zero status is an
  // ordinary result.
  int status = 0;
  bool terminatedBySignal = false;
  std::string standardOutput;  // complete and in order
  std::string standardError;
};

// Why a run was stopped.
class Stop : public Error {
 public:
  enum class Kind { timedOut, cancelled, unsupportedPlatform, outputTooLarge };
  explicit Stop(Kind kind, std::size_t limit = 0) : kind(kind), limit(limit) {}
  // "the program did not finish in time", "the program was cancelled",
  // "this system cannot run outside programs",
  // "the program wrote more than <limit> bytes of output"
  [[nodiscard]] std::string description() const override;
  friend bool operator==(const Stop& a, const Stop& b) { return a.kind == b.kind; }

  Kind kind;
  std::size_t limit;  // outputTooLarge: the cap per stream
};

struct Options {
  // Measured from the start of the child. Zero or less stops it at once
  // unless it already ended.
  std::chrono::duration<double> timeout = std::chrono::seconds(60);
  // Asked on the calling thread only, at most every 0.25 s. Empty: never.
  std::function<bool()> isCancelled;
  // The most bytes kept of each stream; one byte more stops the run with
  // Stop::outputTooLarge.
  std::size_t maxOutputBytes = 256 * 1024 * 1024;
  // The time between SIGTERM and SIGKILL.
  std::chrono::duration<double> terminateGrace = std::chrono::seconds(2);
};

// Runs `executable` with `arguments` (argv[1...]; argv[0] is the path). The
// child inherits the environment and working folder. Throws
// ProcessStartError when it cannot start (nothing else happens then), Stop
// when it was stopped.
[[nodiscard]] Output run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                         const Options& options = {});

}  // namespace ProcessRunner
}  // namespace ravo
