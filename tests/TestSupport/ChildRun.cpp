#include "ChildRun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ravo::testing {

ChildReport runChildUntilReport(const std::string& test, const std::vector<std::string>& environment,
                                int reportDescriptor, char killOn) {
  ChildReport report;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe for the child";
    return report;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], reportDescriptor);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  self[length > 0 ? length : 0] = '\0';
  std::string filter = "--gtest_filter=" + test;
  std::vector<char*> argv{self, filter.data(), nullptr};
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  variables.insert(variables.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = length > 0 ? ::posix_spawn(&pid, self, &actions, nullptr, argv.data(), envp.data()) : ENOENT;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    ADD_FAILURE() << "the child could not be started: " << spawned;
    return report;
  }
  pollfd waiting{fds[0], POLLIN, 0};
  if (::poll(&waiting, 1, 60'000) == 1) (void)::read(fds[0], &report.code, 1);
  ::close(fds[0]);
  if (report.code == killOn) ::kill(pid, SIGKILL);
  ::waitpid(pid, &report.status, 0);
  return report;
}

}  // namespace ravo::testing
