#include "RavoNotes/Shell/CrashReports.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <sstream>

#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Support/Log.h"

namespace ravo::app {
namespace {

const log::Logger& appLog() {
  static const log::Logger logger("app");
  return logger;
}

// ----- The handler: async-signal-safe calls only -------------------------------

char pendingPath[PATH_MAX];
constexpr std::size_t alternateStackSize = 64 * 1024;
alignas(16) char alternateStack[alternateStackSize];
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void writeText(int fd, const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t wrote = ::write(fd, text, left);
    if (wrote <= 0) return;
    text += wrote;
    left -= static_cast<std::size_t>(wrote);
  }
}

void writeNumberLine(int fd, const char* label, unsigned long long value, bool hex) {
  char digits[32];
  int length = 0;
  const unsigned base = hex ? 16 : 10;
  do {
    digits[length++] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0 && length < 30);
  char line[64];
  int at = 0;
  for (const char* c = label; *c && at < 40; ++c) line[at++] = *c;
  if (hex) {
    line[at++] = '0';
    line[at++] = 'x';
  }
  while (length > 0) line[at++] = digits[--length];
  line[at++] = '\n';
  line[at] = '\0';
  writeText(fd, line);
}

void crashHandler(int signal, siginfo_t* info, void*) {
  const int fd = ::open(pendingPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    writeNumberLine(fd, "signal ", static_cast<unsigned long long>(signal), false);
    writeNumberLine(fd, "code ", static_cast<unsigned long long>(static_cast<unsigned>(info ? info->si_code : 0)),
                    false);
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    for (int i = 0; i < count; ++i) {
      writeNumberLine(fd, "frame ", reinterpret_cast<unsigned long long>(frames[i]), true);
    }
    writeText(fd, "maps\n");
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
      char buffer[4096];
      ssize_t got = 0;
      while ((got = ::read(maps, buffer, sizeof buffer)) > 0) {
        ssize_t done = 0;
        while (done < got) {
          const ssize_t wrote = ::write(fd, buffer + done, static_cast<std::size_t>(got - done));
          if (wrote <= 0) break;
          done += wrote;
        }
      }
      ::close(maps);
    }
    ::fsync(fd);
    ::close(fd);
  }
  // The handler was reset to the default on entry: the signal ends the
  // process once this returns (a fault happens again; a sent one is raised).
  ::raise(signal);
}

// ----- Reading it back -----------------------------------------------------------

struct Mapping {
  std::uint64_t start = 0, end = 0, fileOffset = 0;
  std::string path;
};

std::optional<Mapping> parseMapping(const std::string& line) {
  // start-end perms offset dev inode [path]
  std::istringstream in(line);
  std::string range, perms, offset, device, inode;
  if (!(in >> range >> perms >> offset >> device >> inode)) return std::nullopt;
  const std::size_t dash = range.find('-');
  if (dash == std::string::npos) return std::nullopt;
  Mapping mapping;
  try {
    mapping.start = std::stoull(range.substr(0, dash), nullptr, 16);
    mapping.end = std::stoull(range.substr(dash + 1), nullptr, 16);
    mapping.fileOffset = std::stoull(offset, nullptr, 16);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::string path;
  std::getline(in, path);
  const std::size_t first = path.find_first_not_of(' ');
  mapping.path = first == std::string::npos ? "" : path.substr(first);
  return mapping;
}

std::string timestampName(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string_view DiagnosticsRecord::kindName(Kind kind) {
  switch (kind) {
    case Kind::crash:
      return "crash";
    case Kind::hang:
      return "hang";
    case Kind::cpuException:
      return "cpuException";
    case Kind::diskWriteException:
      return "diskWriteException";
    case Kind::other:
      return "other";
  }
  return "other";
}

std::string DiagnosticsRecord::json() const {
  nlohmann::json stackList = nlohmann::json::array();
  for (const CallStack& stack : stacks) {
    nlohmann::json frameList = nlohmann::json::array();
    for (const Frame& frame : stack.frames) {
      nlohmann::json item = {{"depth", frame.depth}};
      if (frame.binaryName) item["binaryName"] = *frame.binaryName;
      if (frame.binaryUUID) item["binaryUUID"] = *frame.binaryUUID;
      if (frame.offset) item["offset"] = *frame.offset;
      if (frame.address) item["address"] = *frame.address;
      if (frame.samples) item["samples"] = *frame.samples;
      frameList.push_back(std::move(item));
    }
    stackList.push_back({{"attributed", stack.attributed}, {"frames", std::move(frameList)}});
  }
  nlohmann::json out = {
      {"schemaVersion", schemaVersion},
      {"kind", std::string(kindName(kind))},
      {"receivedAt", formatISO8601(receivedAt)},
      {"appVersion", appVersion},
      {"osVersion", osVersion},
      {"facts", facts},
      {"stacks", std::move(stackList)},
      {"truncated", truncated},
  };
  if (periodStart) out["periodStart"] = formatISO8601(*periodStart);
  if (periodEnd) out["periodEnd"] = formatISO8601(*periodEnd);
  if (appBuild) out["appBuild"] = *appBuild;
  return out.dump(2);
}

std::filesystem::path CrashReports::defaultFolder(const std::map<std::string, std::string>& environment,
                                                  const std::string& bundleIdentifier) {
  std::filesystem::path state;
  if (auto found = environment.find("XDG_STATE_HOME");
      found != environment.end() && !found->second.empty() && found->second.front() == '/') {
    state = found->second;
  } else if (auto home = environment.find("HOME"); home != environment.end() && !home->second.empty()) {
    state = std::filesystem::path(home->second) / ".local" / "state";
  } else {
    state = std::filesystem::path("/nonexistent");
  }
  return state / bundleIdentifier / "Diagnostics";
}

void CrashReports::installHandler(const std::filesystem::path& folder) {
  try {
    fs::createPrivateDirectories(folder);
  } catch (const std::exception& error) {
    appLog().error(std::string("crash reports are off: ") + error.what());
    return;
  }
  const std::string path = (folder / pendingFileName).native();
  if (path.size() >= sizeof pendingPath) return;
  std::memcpy(pendingPath, path.c_str(), path.size() + 1);
  // The first backtrace loads the unwinder; the handler must not.
  void* warmUp[4];
  (void)::backtrace(warmUp, 4);
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = alternateStackSize;
  ::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = crashHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : fatalSignals) ::sigaction(signal, &action, nullptr);
}

std::optional<DiagnosticsRecord> CrashReports::parsePending(std::string_view text,
                                                            std::chrono::system_clock::time_point crashedAt,
                                                            std::chrono::system_clock::time_point now,
                                                            const std::string& appVersion, const std::string& appBuild,
                                                            const std::string& osVersion) {
  std::optional<int> signal;
  std::vector<std::uint64_t> addresses;
  std::vector<Mapping> mappings;
  bool inMaps = false;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    if (inMaps) {
      if (auto mapping = parseMapping(line)) mappings.push_back(std::move(*mapping));
      continue;
    }
    try {
      if (line.rfind("signal ", 0) == 0) signal = std::stoi(line.substr(7));
      if (line.rfind("frame ", 0) == 0 && addresses.size() < maxFrames) {
        addresses.push_back(std::stoull(line.substr(6), nullptr, 16));
      }
    } catch (const std::exception&) {
      continue;  // a line cut short by the crash
    }
    if (line == "maps") inMaps = true;
  }
  if (!signal || *signal <= 0) return std::nullopt;

  DiagnosticsRecord record;
  record.kind = DiagnosticsRecord::Kind::crash;
  record.receivedAt = now;
  record.periodStart = crashedAt;
  record.periodEnd = crashedAt;
  record.appVersion = appVersion;
  record.appBuild = appBuild;
  record.osVersion = osVersion;
  record.facts["signal"] = std::to_string(*signal);
  if (const char* reason = ::strsignal(*signal)) record.facts["terminationReason"] = reason;
  DiagnosticsRecord::CallStack stack;
  stack.attributed = true;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    DiagnosticsRecord::Frame frame;
    frame.depth = static_cast<std::int64_t>(i);
    frame.address = addresses[i];
    for (const Mapping& mapping : mappings) {
      if (addresses[i] < mapping.start || addresses[i] >= mapping.end || mapping.path.empty()) continue;
      frame.binaryName = std::filesystem::path(mapping.path).filename().string();
      frame.offset = addresses[i] - mapping.start + mapping.fileOffset;
      break;
    }
    stack.frames.push_back(std::move(frame));
  }
  record.stacks.push_back(std::move(stack));
  return record;
}

std::filesystem::path CrashReports::save(const std::filesystem::path& folder, const DiagnosticsRecord& record) {
  fs::createPrivateDirectories(folder);
  const std::string name = timestampName(record.receivedAt) + "-" +
                           std::string(DiagnosticsRecord::kindName(record.kind)) + "-" +
                           lowerCase(crypto::randomUUID().substr(0, 8)) + ".json";
  const std::filesystem::path path = folder / name;
  fs::writeFileAtomically(path, record.json() + "\n", 0600);
  std::vector<std::filesystem::path> records;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".json" && entry.is_regular_file()) records.push_back(entry.path());
  }
  std::sort(records.begin(), records.end());
  for (std::size_t i = 0; i + maxRecords < records.size(); ++i) {
    std::error_code ignored;
    std::filesystem::remove(records[i], ignored);
  }
  return path;
}

std::optional<std::filesystem::path> CrashReports::collectPending(const std::filesystem::path& folder,
                                                                  const std::string& appVersion,
                                                                  const std::string& appBuild) {
  const std::filesystem::path pending = folder / pendingFileName;
  struct stat status {};
  if (::lstat(pending.c_str(), &status) != 0) return std::nullopt;
  std::optional<std::filesystem::path> stored;
  try {
    if (!S_ISREG(status.st_mode)) throw std::runtime_error("not a regular file");
    const auto crashedAt = std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec);
    if (auto record = parsePending(fs::readFile(pending), crashedAt, std::chrono::system_clock::now(), appVersion,
                                   appBuild, osVersion())) {
      stored = save(folder, *record);
      appLog().notice("the previous run crashed; its report was kept");
    }
  } catch (const std::exception& error) {
    appLog().error(std::string("the crash report of the previous run could not be kept: ") + error.what());
  }
  std::error_code ignored;
  std::filesystem::remove(pending, ignored);
  return stored;
}

std::string CrashReports::osVersion() {
  std::string name = "Linux";
  try {
    std::istringstream release(fs::readFile("/etc/os-release"));
    for (std::string line; std::getline(release, line);) {
      if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
      name = line.substr(12);
      if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front()) {
        name = name.substr(1, name.size() - 2);
      }
    }
  } catch (const std::exception&) {
  }
  struct utsname system {};
  if (::uname(&system) == 0) name += std::string(" (") + system.release + ")";
  return name;
}

}  // namespace ravo::app
