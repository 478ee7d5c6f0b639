#pragma once
// Drives the application program as a user's desktop would, inside the X
// server and D-Bus session the test runs in: start it, find its windows by
// title, take a screenshot, send it signals.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ravo::testing {

// The application program of this build tree.
[[nodiscard]] std::filesystem::path applicationProgram();

// A started program; killed (SIGKILL) and reaped on destruction if still running.
class Child {
 public:
  // Starts `arguments` (the program first, found on PATH when not a path)
  // with `environment` ("NAME=value") over the test's own; its standard
  // output and error go to `outputFile`.
  Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
        const std::filesystem::path& outputFile);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit status once it ended within `timeout`; none when it did not
  // (it keeps running) or ended by a signal.
  [[nodiscard]] std::optional<int> waitForExit(std::chrono::milliseconds timeout);
  void signal(int number) const;
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// The standard output of a short command; empty when it fails.
[[nodiscard]] std::string commandOutput(const std::vector<std::string>& arguments);

// The id of a top-level window with exactly this title and size, waiting up
// to `timeout` for it to appear.
[[nodiscard]] std::optional<std::string> waitForWindow(const std::string& title, int width, int height,
                                                       std::chrono::milliseconds timeout);

struct Screenshot {
  int width = 0;
  int height = 0;
  std::size_t distinctColours = 0;
  double largestColourShare = 1.0;  // of all pixels
};
// A screenshot of the window (through xwd), or none when it could not be taken.
[[nodiscard]] std::optional<Screenshot> screenshot(const std::string& windowId);

// Waits until `predicate` holds, checking every 50 ms for up to `timeout`.
bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);

}  // namespace ravo::testing
