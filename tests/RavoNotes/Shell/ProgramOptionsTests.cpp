#include <gtest/gtest.h>

#include "RavoNotes/Shell/ProgramOptions.h"

namespace ravo::app {
namespace {

using Mode = ProgramOptions::Mode;

TEST(ProgramOptionsTest, ReadsModesOverridesAndTargets) {
  struct Case {
    std::vector<std::string> arguments;
    Mode mode;
    std::optional<std::string> dataDirectory;
    std::vector<std::string> targets;
  };
  const Case cases[] = {
      {{"RavoNotes"}, Mode::runApplication, std::nullopt, {}},
      {{"RavoNotes", "--help"}, Mode::help, std::nullopt, {}},
      {{"RavoNotes", "-h", "--prepare-library-only"}, Mode::help, std::nullopt, {}},
      {{"RavoNotes", "--prepare-library-only", "--data-dir", "/l"}, Mode::prepareLibraryOnly, "/l", {}},
      {{"RavoNotes", "--data-dir=/a b", "ravonotes://x-callback-url/open-note?id=1", "notes.md"},
       Mode::runApplication,
       "/a b",
       {"ravonotes://x-callback-url/open-note?id=1", "notes.md"}},
      // After "--" everything is something to open, also what looks like an option.
      {{"RavoNotes", "--", "--help", "-x"}, Mode::runApplication, std::nullopt, {"--help", "-x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const ProgramOptions options = ProgramOptions::parse(c.arguments);
    EXPECT_EQ(options.mode, c.mode);
    EXPECT_EQ(options.dataDirectory, c.dataDirectory);
    EXPECT_EQ(options.targets, c.targets);
  }
}

TEST(ProgramOptionsTest, RefusesWhatItDoesNotKnow) {
  const std::vector<std::vector<std::string>> refused = {
      {"RavoNotes", "--frob"},
      {"RavoNotes", "-v"},
      {"RavoNotes", "--data-dir"},
      {"RavoNotes", "--data-dir", "--help"},
      {"RavoNotes", "--prepare-library-only", "notes.md"},
  };
  for (const auto& arguments : refused) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    EXPECT_THROW((void)ProgramOptions::parse(arguments), ProgramOptionsError);
  }
}

}  // namespace
}  // namespace ravo::app
