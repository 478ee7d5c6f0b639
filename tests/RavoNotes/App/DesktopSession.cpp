#include "DesktopSession.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>

extern char** environ;

namespace ravo::testing {
namespace {

std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> out;
  for (std::string& word : words) out.push_back(word.data());
  out.push_back(nullptr);
  return out;
}

std::uint32_t bigEndian(const std::string& bytes, std::size_t offset) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])); };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

}  // namespace

std::filesystem::path applicationProgram() {
  const char* binary = std::getenv("RAVONOTES_TEST_BINARY_DIR");
  return std::filesystem::path(binary ? binary : ".") / "RavoNotes" / "RavoNotes";
}

Child::Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
             const std::filesystem::path& outputFile) {
  std::vector<std::string> words = arguments;
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string variable(*entry);
    const std::string name = variable.substr(0, variable.find('=') + 1);
    bool replaced = false;
    for (const std::string& given : environment) replaced = replaced || given.rfind(name, 0) == 0;
    if (!replaced) variables.push_back(variable);
  }
  variables.insert(variables.end(), environment.begin(), environment.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  auto argv = pointers(words);
  auto envp = pointers(variables);
  if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::optional<int> Child::waitForExit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0 || reaped_) return std::nullopt;
  std::optional<int> result;
  waitUntil(
      [&] {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        reaped_ = true;
        if (WIFEXITED(status)) result = WEXITSTATUS(status);
        return true;
      },
      timeout);
  return result;
}

void Child::signal(int number) const {
  if (pid_ > 0 && !reaped_) ::kill(pid_, number);
}

std::string commandOutput(const std::vector<std::string>& arguments) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
  std::vector<std::string> words = arguments;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto argv = pointers(words);
  pid_t pid = -1;
  const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  std::string output;
  std::array<char, 65536> buffer{};
  ssize_t got = 0;
  while (started && (got = ::read(pipeEnds[0], buffer.data(), buffer.size())) > 0) output.append(buffer.data(), got);
  ::close(pipeEnds[0]);
  int status = 0;
  if (started) ::waitpid(pid, &status, 0);
  return started && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? output : std::string();
}

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (predicate()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::optional<std::string> waitForWindow(const std::string& title, int width, int height,
                                         std::chrono::milliseconds timeout) {
  // Lines look like:   0x200004 "Ravo Notes": ("RavoNotes" "RavoNotes")  1100x700+0+0  +0+0
  const std::string named = "\"" + title + "\": (";
  const std::string size = std::to_string(width) + "x" + std::to_string(height) + "+";
  std::optional<std::string> found;
  waitUntil(
      [&] {
        std::istringstream tree(commandOutput({"xwininfo", "-root", "-tree"}));
        std::string text;
        while (std::getline(tree, text)) {
          const std::size_t id = text.find("0x");
          const std::size_t name = text.find(named);
          const std::size_t classEnd = text.find(')', name == std::string::npos ? 0 : name);
          if (id == std::string::npos || name == std::string::npos || classEnd == std::string::npos) continue;
          std::istringstream rest(text.substr(classEnd + 1));
          std::string geometry;
          rest >> geometry;
          if (geometry.rfind(size, 0) == 0) {
            found = text.substr(id, text.find(' ', id) - id);
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

std::optional<Screenshot> screenshot(const std::string& windowId) {
  // XWD: a header of big-endian 32-bit fields, the colour map, then the
  // pixels row by row.
  const std::string image = commandOutput({"xwd", "-id", windowId, "-silent"});
  if (image.size() < 100) return std::nullopt;
  const std::uint32_t headerSize = bigEndian(image, 0);
  const std::uint32_t width = bigEndian(image, 16), height = bigEndian(image, 20);
  const std::uint32_t bitsPerPixel = bigEndian(image, 44), bytesPerLine = bigEndian(image, 48);
  const std::uint32_t colours = bigEndian(image, 76);
  const std::size_t start = headerSize + static_cast<std::size_t>(colours) * 12;
  if (bitsPerPixel != 32 || image.size() < start + static_cast<std::size_t>(bytesPerLine) * height) return std::nullopt;
  std::unordered_map<std::uint32_t, std::size_t> counts;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      ++counts[bigEndian(image, start + static_cast<std::size_t>(y) * bytesPerLine + x * 4) & 0xFFFFFFu];
    }
  }
  std::size_t largest = 0;
  for (const auto& [colour, count] : counts) largest = std::max(largest, count);
  return Screenshot{static_cast<int>(width), static_cast<int>(height), counts.size(),
                    static_cast<double>(largest) / (static_cast<double>(width) * height)};
}

}  // namespace ravo::testing
