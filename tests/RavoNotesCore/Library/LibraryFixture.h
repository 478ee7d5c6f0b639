#pragma once
// Shared set-up for the library-location tests: a temporary stand-in for the
// user's application-data folder (never the real one), a temporary home, and
// a log capture.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Support/Log.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::testing {

struct LogLine {
  log::Level level;
  std::string category;
  std::string message;
};

// Collects every log line written while it lives.
class LogCapture {
 public:
  LogCapture() {
    log::setSink([this](log::Level level, std::string_view category, std::string_view message) {
      std::lock_guard lock(mutex_);
      lines_.push_back({level, std::string(category), std::string(message)});
    });
  }
  ~LogCapture() { log::setSink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool contains(log::Level level, const std::string& message) const {
    for (const LogLine& line : lines()) {
      if (line.level == level && line.message == message && line.category == "library") return true;
    }
    return false;
  }
  std::size_t count(log::Level level) const {
    std::size_t n = 0;
    for (const LogLine& line : lines()) n += line.level == level ? 1 : 0;
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

class LibraryFixture : public ::testing::Test {
 protected:
  LibraryFixture() {
    std::filesystem::create_directories(support());
    std::filesystem::create_directories(home());
  }

  // Stands for the user's real application-data folder.
  std::filesystem::path support() const { return temporary_ / "Support"; }
  std::filesystem::path home() const { return temporary_ / "home"; }
  const std::filesystem::path& temporary() const { return temporary_.path(); }

  AppPaths productionLibrary() const { return AppPaths(support() / "Ravo Notes"); }
  AppPaths devLibrary() const { return AppPaths(support() / "Ravo Notes Dev"); }
  std::filesystem::path legacyFolder() const { return support() / "Quendrel"; }

  static void makeFolder(const std::filesystem::path& path) { std::filesystem::create_directories(path); }

  // A launch request confined to the temporary folders. Not a test run unless
  // the caller says so, so that the rules other than the test-run refusals
  // can be exercised against the stand-in "real" folders.
  AppPaths::LaunchRequest request(std::vector<std::string> arguments = {"RavoNotes"},
                                  AppPaths::Environment environment = {}) const {
    return AppPaths::LaunchRequest{
        .arguments = std::move(arguments),
        .environment = std::move(environment),
        .production = productionLibrary(),
        .movesLegacyLibrary = false,
        .rename = &AppPaths::exclusiveRename,
        .identity = AppIdentity::production,
        .underTest = [] { return false; },
        .realApplicationSupport = support(),
        .home = home(),
    };
  }

  TemporaryDirectory temporary_{"ravo-library"};
};

}  // namespace ravo::testing
