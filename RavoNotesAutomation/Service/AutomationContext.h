#pragma once
// What an automation run takes from its surroundings: the clock, calendar
// and locale, the environment variables, the network fetcher, the attachment
// size limit, the production library folder, the home folder and a way to
// open a URL with the system (which starts Ravo Notes for x-callback URLs).
//
// Automation code reads these through the context, never from the system
// directly, so a run can be pointed at fixed values. AutomationContext is a
// value: every holder has its own copy. Its two functions may be called from
// any thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesCore/Library/AppPaths.h"

namespace ravo {

// Downloads an https URL for an attachment. Implementations throw
// AutomationError on failure.
class URLFetcher {
 public:
  struct Result {
    std::vector<std::uint8_t> body;
    std::optional<std::string> suggestedFilename;
  };
  virtual ~URLFetcher() = default;
  [[nodiscard]] virtual Result fetch(const std::string& url) = 0;
};

struct AutomationContext {
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  // Opens a URL with the system; throws on failure.
  using Launcher = std::function<void(const std::string& url)>;

  static constexpr std::int64_t defaultMaxAttachmentBytes = 104'857'600;  // 100 MB

  Clock now;
  // The calendar for date arithmetic: Gregorian in this time zone (an IANA
  // identifier such as "UTC" or "Europe/Berlin").
  std::string calendar;
  // An ICU locale identifier ("en_US_POSIX", "de_DE", ...).
  std::string locale;
  std::map<std::string, std::string> environment;
  // The live context's is an HTTPSFetcher; null (the isolated context)
  // makes adding from a URL fail without any network access.
  std::shared_ptr<URLFetcher> fetcher;
  std::int64_t maxAttachmentBytes = defaultMaxAttachmentBytes;
  AppPaths production;
  std::filesystem::path home;
  Launcher launcher;

  // The process-wide live context, built once on first use (the environment
  // as it was then); every call returns a copy.
  [[nodiscard]] static AutomationContext live();
  // A context that touches nothing of the user's: a fixed clock, UTC,
  // "en_US_POSIX", no environment, a production folder under a fresh
  // "quendrel-nowhere-<uuid>" name in the temporary folder (not created), the
  // home "/nonexistent/h" and a launcher that always fails.
  [[nodiscard]] static AutomationContext isolated(std::chrono::system_clock::time_point now);

  // Runs the system's URL opener ("gio open", else "xdg-open") with the URL,
  // its output discarded, and waits for it. Throws std::system_error when it
  // cannot be started and AutomationError app_unavailable "Ravo Notes could
  // not be launched" when it exits with a non-zero status.
  static void systemLauncher(const std::string& url);
  // The same with an explicit program, for tests.
  static void launchWith(const std::string& program, const std::string& url);
  // The same with a command (program and leading arguments) before the URL.
  static void launchCommand(const std::vector<std::string>& command, const std::string& url);
};

}  // namespace ravo
