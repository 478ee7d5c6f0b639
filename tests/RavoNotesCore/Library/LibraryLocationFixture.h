#pragma once
// Shared set-up for the library-location tests: a temporary stand-in for the
// user's application-data folder (never the real one) and a temporary home.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RavoNotesCore/Library/AppPaths.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::testing {

class LibraryLocationFixture : public ::testing::Test {
 protected:
  LibraryLocationFixture() {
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
