#include "RavoNotesCore/ChildProcess/ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>

#include "RavoNotesCore/ChildProcess/internal/Drain.h"
#include "RavoNotesCore/Support/UniqueDescriptor.h"

extern char** environ;

namespace ravo {

std::string ProcessStartError::description() const {
  return executable.string() + " could not be started (" + std::strerror(code) + ")";
}

namespace ProcessRunner {

std::string Stop::description() const {
  switch (kind) {
    case Kind::timedOut:
      return "the program did not finish in time";
    case Kind::cancelled:
      return "the program was cancelled";
    case Kind::unsupportedPlatform:
      return "this system cannot run outside programs";
    case Kind::outputTooLarge:
      return "the program wrote more than " + std::to_string(limit) + " bytes of output";
  }
  return "the program was stopped";
}

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC
constexpr auto cancelPeriod = std::chrono::milliseconds(250);

struct Pipe {
  UniqueDescriptor read;
  UniqueDescriptor write;
};

Pipe makePipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  Pipe pipe{UniqueDescriptor(ends[0]), UniqueDescriptor(ends[1])};
  (void)::fcntl(pipe.read.get(), F_SETFL, O_NONBLOCK);
  return pipe;
}

// The started child. Until reaped it stays a zombie after it ends, so its
// pid, which is also its group's id, cannot be reused while we may still
// signal the group. Leaving the scope unreaped (an exception) kills the
// group and reaps.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (!reaped_) {
      signalGroup(SIGKILL);
      (void)reap();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }
  void signalGroup(int signal) const { (void)::kill(-pid_, signal); }

  // Waits for the end (it has ended, or was killed) and returns how.
  Output reap() {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED) != 0 && errno == EINTR) {
    }
    reaped_ = true;
    Output output;
    output.terminatedBySignal = info.si_code != CLD_EXITED;
    output.status = info.si_status;
    return output;
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

int pollMilliseconds(Clock::time_point now, Clock::time_point until) {
  if (until <= now) {
    return 0;
  }
  const auto wait = std::chrono::duration<double, std::milli>(until - now).count();
  return static_cast<int>(std::min(std::ceil(wait), 3'600'000.0));
}

// Waits until the pidfd is readable (the child ended), a pipe has data, or
// `until` (none: no limit); reads the pipes. True when the child ended.
bool waitOnce(int pidfd, internal::Drain& out, internal::Drain& err, std::optional<Clock::time_point> until) {
  pollfd fds[3] = {{pidfd, POLLIN, 0}, {out.descriptor(), POLLIN, 0}, {err.descriptor(), POLLIN, 0}};
  const int timeout = until ? pollMilliseconds(Clock::now(), *until) : -1;
  const int ready = ::poll(fds, 3, timeout);
  if (ready < 0 && errno != EINTR) {
    throw std::system_error(errno, std::generic_category(), "poll");
  }
  if (ready > 0) {
    if (fds[1].revents != 0) {
      (void)out.readAvailable();
    }
    if (fds[2].revents != 0) {
      (void)err.readAvailable();
    }
  }
  return ready > 0 && (fds[0].revents & POLLIN) != 0;
}

[[noreturn]] void stop(Child& child, int pidfd, internal::Drain& out, internal::Drain& err, bool ended,
                       const Options& options, Stop reason) {
  if (!ended) {
    child.signalGroup(SIGTERM);
    const auto grace = Clock::now() + std::chrono::duration_cast<Clock::duration>(options.terminateGrace);
    while (!ended && Clock::now() < grace) {
      ended = waitOnce(pidfd, out, err, grace);
    }
    if (!ended) {
      child.signalGroup(SIGKILL);
    }
  }
  // What is left of the output is dropped; closing the pipes also frees any
  // member of the group blocked on writing.
  out.close();
  err.close();
  pollfd fd{pidfd, POLLIN, 0};
  while (!ended) {
    ended = ::poll(&fd, 1, -1) > 0;
  }
  child.signalGroup(SIGKILL);  // stragglers of the group go with it
  (void)child.reap();
  throw reason;
}

}  // namespace

Output run(const std::filesystem::path& executable, const std::vector<std::string>& arguments, const Options& options) {
  Pipe outPipe = makePipe();
  Pipe errPipe = makePipe();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe.write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe.write.get(), STDERR_FILENO);
  // Nothing of ours beyond 0-2 reaches the program, close-on-exec or not.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  // Ignored signals survive exec; the program gets the usual defaults.
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2}) {
    sigaddset(&signals, signal);
  }
  posix_spawnattr_setsigdefault(&attributes, &signals);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(executable.c_str()));
  for (const auto& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  outPipe.write.reset();
  errPipe.write.reset();
  if (spawned != 0) {
    throw ProcessStartError(executable, spawned);
  }
  Child child(pid);
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(options.timeout);

  UniqueDescriptor pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!pidfd) {
    throw Stop(Stop::Kind::unsupportedPlatform);  // Child's destructor kills and reaps
  }
  internal::Drain out(std::move(outPipe.read), options.maxOutputBytes);
  internal::Drain err(std::move(errPipe.read), options.maxOutputBytes);

  bool ended = false;
  auto nextCancelCheck = Clock::now() + cancelPeriod;
  for (;;) {
    const auto now = Clock::now();
    if (ended) {
      if (!out.open() && !err.open()) {
        break;
      }
      if (now >= deadline) {
        // A member of the group still holds a pipe: it goes, and what was
        // read so far is the output.
        child.signalGroup(SIGKILL);
        break;
      }
      (void)waitOnce(-1, out, err, deadline);
    } else {
      ended = waitOnce(pidfd.get(), out, err, std::min(nextCancelCheck, deadline));
    }
    if (out.overflowed() || err.overflowed()) {
      stop(child, pidfd.get(), out, err, ended, options, Stop(Stop::Kind::outputTooLarge, options.maxOutputBytes));
    }
    if (ended) {
      continue;
    }
    const auto after = Clock::now();
    if (after >= nextCancelCheck || after >= deadline) {
      nextCancelCheck = after + cancelPeriod;
      if (options.isCancelled && options.isCancelled()) {
        stop(child, pidfd.get(), out, err, false, options, Stop(Stop::Kind::cancelled));
      }
      if (after >= deadline) {
        stop(child, pidfd.get(), out, err, false, options, Stop(Stop::Kind::timedOut));
      }
    }
  }
  Output output = child.reap();
  output.standardOutput = out.take();
  output.standardError = err.take();
  return output;
}

}  // namespace ProcessRunner
}  // namespace ravo
