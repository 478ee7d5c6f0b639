#pragma once
// Crash reports kept on this computer.
//
// A crash of the application (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT)
// runs a handler on its own stack that uses only async-signal-safe calls:
// it writes the signal, the return addresses of the crashing thread and a
// copy of the process's memory map into the pending file
// "<folder>/crash.pending" (created exclusively, mode 0600), then lets the
// signal end the process as it would have. The next launch turns that file
// into a DiagnosticsRecord of kind crash (each frame named by its binary and
// its offset in it), stores the record and removes the pending file.
//
// Records are JSON files in the diagnostics folder
// ("$XDG_STATE_HOME/<bundle id>/Diagnostics", ~/.local/state without the
// variable), mode 0600, named "<yyyyMMdd-HHmmss>-<kind>-<8 hex>.json";
// only the newest maxRecords are kept.
//
// Pending file format, one item per line:
//   "signal <n>", "code <n>", "frame <hex address>" (innermost first),
//   "maps", then the lines of /proc/self/maps as they were.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ravo::app {

struct DiagnosticsRecord {
  enum class Kind { crash, hang, cpuException, diskWriteException, other };
  struct Frame {
    std::int64_t depth = 0;
    std::optional<std::string> binaryName;
    std::optional<std::string> binaryUUID;
    std::optional<std::uint64_t> offset;
    std::optional<std::uint64_t> address;
    std::optional<std::int64_t> samples;
    friend bool operator==(const Frame&, const Frame&) = default;
  };
  struct CallStack {
    bool attributed = false;
    std::vector<Frame> frames;
    friend bool operator==(const CallStack&, const CallStack&) = default;
  };

  std::int64_t schemaVersion = 1;
  Kind kind = Kind::other;
  std::chrono::system_clock::time_point receivedAt;
  std::optional<std::chrono::system_clock::time_point> periodStart;
  std::optional<std::chrono::system_clock::time_point> periodEnd;
  std::string appVersion;
  std::optional<std::string> appBuild;
  std::string osVersion;
  std::map<std::string, std::string> facts;
  std::vector<CallStack> stacks;
  bool truncated = false;

  // Pretty-printed JSON with sorted keys and ISO 8601 dates.
  [[nodiscard]] std::string json() const;
  [[nodiscard]] static std::string_view kindName(Kind kind);
};

class CrashReports {
 public:
  static constexpr std::size_t maxFrames = 1000;
  static constexpr std::size_t maxRecords = 50;
  static constexpr const char* pendingFileName = "crash.pending";

  // The diagnostics folder for this environment and bundle identifier.
  [[nodiscard]] static std::filesystem::path defaultFolder(const std::map<std::string, std::string>& environment,
                                                           const std::string& bundleIdentifier);

  // Installs the handler for this process, writing into `folder` (created
  // 0700 now). Call once, early, on the main thread.
  static void installHandler(const std::filesystem::path& folder);

  // A crash record from a pending file's text; none when it names no signal.
  [[nodiscard]] static std::optional<DiagnosticsRecord> parsePending(
      std::string_view text, std::chrono::system_clock::time_point crashedAt, std::chrono::system_clock::time_point now,
      const std::string& appVersion, const std::string& appBuild, const std::string& osVersion);

  // At launch: stores the record of a crash of the previous run, if any,
  // and removes the pending file. Returns where the record went. Never
  // throws: failures are logged.
  static std::optional<std::filesystem::path> collectPending(const std::filesystem::path& folder,
                                                             const std::string& appVersion,
                                                             const std::string& appBuild);

  // Writes the record into `folder` and keeps the newest maxRecords.
  static std::filesystem::path save(const std::filesystem::path& folder, const DiagnosticsRecord& record);

  // "<PRETTY_NAME of os-release> (<kernel release>)", e.g. "Debian GNU/Linux 12
  // (bookworm) (6.1.0-18-amd64)".
  [[nodiscard]] static std::string osVersion();
};

}  // namespace ravo::app
