#include <gtest/gtest.h>

#include <cstdlib>

#include "CommandLineTestSupport.h"
#include "RavoNotesAutomation/CommandLine/CompletionScripts.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

TEST(CompletionScripts, MatchTheirGoldenFiles) {
  testing::expectGolden("completion.zsh", RavoNotesCLI::zshCompletionScript());
  testing::expectGolden("completion.bash", RavoNotesCLI::bashCompletionScript());
  testing::expectGolden("completion.fish", RavoNotesCLI::fishCompletionScript());
}

// Each shell must accept its script. The shells are installed by the set-up
// script; a machine without one skips that shell.
TEST(CompletionScripts, ParseInTheirShells) {
  testing::TemporaryDirectory folder;
  struct Row {
    std::string shell;
    std::string script;
  };
  const std::vector<Row> rows = {{"bash", RavoNotesCLI::bashCompletionScript()},
                                 {"zsh", RavoNotesCLI::zshCompletionScript()},
                                 {"fish", RavoNotesCLI::fishCompletionScript()}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shell);
    if (std::system(("command -v " + row.shell + " >/dev/null 2>&1").c_str()) != 0) {
      std::cerr << row.shell << " is not installed; skipped\n";
      continue;
    }
    const auto path = folder / ("ravonotes." + row.shell);
    testing::writeText(path, row.script);
    EXPECT_EQ(std::system((row.shell + " -n '" + path.string() + "'").c_str()), 0);
  }
}

TEST(CompletionScripts, OptionSpecsAndWords) {
  const CommandSpec& list = *CommandSpec::byPath({"list"});
  const std::string specs = RavoNotesCLI::zshOptionSpecs(list);
  EXPECT_NE(specs.find("'-l=:location:(notes trash archive all)' '--location=:location:(notes trash archive all)'"),
            std::string::npos);
  EXPECT_NE(specs.find("'-o=:offset: ' '--offset=:offset: '"), std::string::npos);
  EXPECT_NE(specs.find("'--count'"), std::string::npos);
  EXPECT_NE(specs.find("'--data-dir=:path:_files -/'"), std::string::npos);
  const auto words = RavoNotesCLI::bashOptionWords(*CommandSpec::byPath({"search-in"}));
  EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + 5),
            (std::vector<std::string>{"-t", "--title", "-s", "--string", "--find"}));
  EXPECT_EQ(words.back(), "--help");
  const std::string fish = RavoNotesCLI::fishCompletionScript();
  EXPECT_NE(fish.find("complete -c ravonotes -n '__fish_seen_subcommand_from search-in; and not "
                      "__fish_seen_subcommand_from app attachments pin tags' -l find -r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace ravo
