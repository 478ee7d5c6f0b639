#include "RavoNotesAutomation/CommandLine/CLIIO.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <system_error>

namespace ravo {
namespace {

std::atomic<int> outputFailure{0};

constexpr std::int64_t kReadChunk = 1'048'576;
constexpr std::int64_t kReserveCap = 1'073'741'824;

// Reads up to `count` bytes, retrying on EINTR. Returns 0 at the end of input.
ssize_t readSome(int fd, char* buffer, std::size_t count) {
  while (true) {
    ssize_t got = ::read(fd, buffer, count);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Writes every byte, retrying on EINTR and short writes. Returns false with
// errno set when the write fails.
bool writeEverything(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// A reader that closed its end of standard output ends the program silently
// with the status of SIGPIPE, as cat or git end: nobody reads the rest. The
// signal stays ignored for every other descriptor, so sockets and pipes to
// other programs report EPIPE as an error instead.
[[noreturn]] void endForClosedOutput() {
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  ::pthread_sigmask(SIG_UNBLOCK, &pipeOnly, nullptr);
  ::raise(SIGPIPE);
  ::_exit(128 + SIGPIPE);
}

// Writes to standard output; false with errno set on any failure but a closed
// pipe, which ends the program.
bool writeStandardOutput(std::string_view bytes) {
  if (writeEverything(STDOUT_FILENO, bytes)) return true;
  if (errno == EPIPE) endForClosedOutput();
  return false;
}

std::string readAll(int fd) {
  std::string out;
  std::string buffer(65536, '\0');
  while (true) {
    ssize_t got = readSome(fd, buffer.data(), buffer.size());
    if (got <= 0) return out;  // the end, or an error taken as the end
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

std::string readBounded(int fd, std::int64_t limit) {
  std::string out;
  if (limit <= 0) return out;
  out.reserve(static_cast<std::size_t>(std::min(limit, kReserveCap)));
  std::string buffer;
  while (static_cast<std::int64_t>(out.size()) < limit) {
    std::int64_t want = std::min(limit - static_cast<std::int64_t>(out.size()), kReadChunk);
    buffer.resize(static_cast<std::size_t>(want));
    ssize_t got = readSome(fd, buffer.data(), buffer.size());
    if (got < 0) throw std::system_error(errno, std::generic_category(), "read");
    if (got == 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return out;
}

// Splits standard input into lines as bytes arrive.
class StandardLineReader {
 public:
  std::optional<std::string> next() {
    while (true) {
      if (auto newline = pending_.find('\n'); newline != std::string::npos) {
        std::string line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      if (ended_) {
        if (pending_.empty()) return std::nullopt;
        std::string rest = std::move(pending_);
        pending_.clear();
        if (!rest.empty() && rest.back() == '\r') rest.pop_back();
        return rest;
      }
      char buffer[65536];
      ssize_t got = readSome(STDIN_FILENO, buffer, sizeof buffer);
      if (got <= 0) {
        ended_ = true;
      } else {
        pending_.append(buffer, static_cast<std::size_t>(got));
      }
    }
  }

 private:
  std::string pending_;
  bool ended_ = false;
};

}  // namespace

CLIIO CLIIO::standard() {
  CLIIO io;
  io.readStdin = [] { return readAll(STDIN_FILENO); };
  io.stdinIsTTY = ::isatty(STDIN_FILENO) == 1;
  io.write = [](std::string_view bytes) {
    if (!writeStandardOutput(bytes)) {
      int expected = 0;
      outputFailure.compare_exchange_strong(expected, errno);
    }
  };
  io.writeError = [](std::string_view text) { (void)writeEverything(STDERR_FILENO, text); };
  io.stdoutIsTTY = ::isatty(STDOUT_FILENO) == 1;
  auto reader = std::make_shared<StandardLineReader>();
  io.readLine = [reader] { return reader->next(); };
  io.readStdinBounded = [](std::int64_t limit) { return readBounded(STDIN_FILENO, limit); };
  io.writeChecked = [](std::string_view bytes) {
    if (!writeStandardOutput(bytes)) throw std::system_error(errno, std::generic_category(), "write");
  };
  return io;
}

int CLIIO::standardOutputFailure() {
  return outputFailure.load();
}

std::string CLIIO::readStdinLimited(std::int64_t limit) const {
  if (readStdinBounded) return readStdinBounded(limit);
  std::string all = readStdin ? readStdin() : std::string();
  if (limit < 0) limit = 0;
  if (static_cast<std::int64_t>(all.size()) > limit) all.resize(static_cast<std::size_t>(limit));
  return all;
}

}  // namespace ravo
