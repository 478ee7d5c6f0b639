#include "RavoNotesAutomation/Service/AutomationContext.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unicode/ucal.h>
#include <unicode/uloc.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Service/HTTPSFetcher.h"
#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Support/Unicode.h"

extern char** environ;

namespace ravo {
namespace {

// GLib's opener hands the URL to the desktop's registered handler; the
// freedesktop script serves where GLib's tools are not installed.
const std::vector<std::string> urlOpener = {"gio", "open"};
const std::vector<std::string> fallbackOpener = {"xdg-open"};

AutomationError launchFailed() {
  return AutomationError(ErrorCode::appUnavailable, "Ravo Notes could not be launched");
}

std::map<std::string, std::string> processEnvironment() {
  std::map<std::string, std::string> values;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view pair(*entry);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    values.emplace(std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1)));
  }
  return values;
}

std::string currentTimeZone() {
  UChar zone[128];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = ucal_getDefaultTimeZone(zone, 128, &status);
  if (U_FAILURE(status) || length <= 0) return "UTC";
  return unicode::fromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(zone), static_cast<std::size_t>(length)));
}

AutomationContext buildLive() {
  return AutomationContext{
      .now = [] { return std::chrono::system_clock::now(); },
      .calendar = currentTimeZone(),
      .locale = uloc_getDefault(),
      .environment = processEnvironment(),
      .fetcher = std::make_shared<HTTPSFetcher>(),
      .maxAttachmentBytes = AutomationContext::defaultMaxAttachmentBytes,
      .production = AppPaths::production(),
      .home = AppPaths::userHome(),
      .launcher = &AutomationContext::systemLauncher,
  };
}

}  // namespace

AutomationContext AutomationContext::live() {
  static const AutomationContext shared = buildLive();  // built once, thread-safe
  return shared;
}

AutomationContext AutomationContext::isolated(std::chrono::system_clock::time_point now) {
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("quendrel-nowhere-" + crypto::randomUUID());
  return AutomationContext{
      .now = [now] { return now; },
      .calendar = "UTC",
      .locale = "en_US_POSIX",
      .environment = {},
      .fetcher = nullptr,
      .maxAttachmentBytes = defaultMaxAttachmentBytes,
      .production = AppPaths(base / "Quendrel"),
      .home = "/nonexistent/h",
      .launcher = [](const std::string&) { throw launchFailed(); },
  };
}

void AutomationContext::systemLauncher(const std::string& url) {
  try {
    launchCommand(urlOpener, url);
  } catch (const std::system_error& error) {
    if (error.code() != std::errc::no_such_file_or_directory) throw;
    launchCommand(fallbackOpener, url);
  }
}

void AutomationContext::launchWith(const std::string& program, const std::string& url) {
  launchCommand({program}, url);
}

void AutomationContext::launchCommand(const std::vector<std::string>& command, const std::string& url) {
  const std::string& program = command.front();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(const_cast<char*>(url.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::system_error(spawned, std::generic_category(), "Could not start " + program);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "Could not wait for " + program);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw launchFailed();
}

}  // namespace ravo
