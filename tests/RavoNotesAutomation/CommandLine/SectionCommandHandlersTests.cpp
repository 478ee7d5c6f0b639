#include <gtest/gtest.h>

#include "RavoNotesAutomation/Engine/ContentHash.h"
#include "TestLibrary.h"

namespace ravo {
namespace {

using testing::CommandResult;

const std::string kGuide =
    "# Guide\nIntro line\n## Usage\nRun it. TODO first\n## Setup\nInstall. todo two\n# Other\n## Usage\nAgain\n";

class SectionCommandHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    guide = library.addNote(kGuide);
    plain = library.addNote("a\xC3\xA9z");
    locked = library.addNote("# Locked\nsecret\n", {.locked = true});
  }

  testing::TestLibrary library;
  std::string guide, plain, locked;
};

TEST_F(SectionCommandHandlers, CatPrintsRawTextAndHashes) {
  CommandResult result = library.run({"cat", guide});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, kGuide);
  result = library.run({"cat", "--title", "guide", "--format", "json"});
  EXPECT_EQ(result.out,
            "{\"content\":\"# Guide\\nIntro line\\n## Usage\\nRun it. TODO first\\n## Setup\\nInstall. todo "
            "two\\n# Other\\n## Usage\\nAgain\\n\",\"hash\":\"" +
                contentHash(kGuide) + "\"}\n");
  result = library.run({"cat", guide, "--section", "## Setup", "--format", "json"});
  EXPECT_EQ(result.out,
            "{\"content\":\"## Setup\\nInstall. todo two\\n\",\"section\":{\"address\":\"## Setup\","
            "\"offset\":47,\"length\":27},\"hash\":\"" +
                contentHash("## Setup\nInstall. todo two\n") + "\"}\n");
  result = library.run({"cat", guide, "--section", "##  Usage", "--format", "json"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("\"code\":\"ambiguous\""), std::string::npos);
  result = library.run({"cat", guide, "--section", "## Usage"});
  EXPECT_EQ(result.err,
            "Error: 2 sections match that address; repeat the call with one of the candidates.\n"
            "  # Guide\\n## Usage\n  # Other\\n## Usage\n");
  result = library.run({"cat", guide, "--section", "# Other\\n## Usage", "--format", "csv"});
  EXPECT_EQ(result.out, "content\n\"## Usage\nAgain\n\"\n");
}

TEST_F(SectionCommandHandlers, CatWindowsStayOnScalarBoundaries) {
  struct Row {
    std::vector<std::string> words;
    std::string out;
  };
  const std::vector<Row> rows = {
      {{"--offset", "2"}, "z"},
      {{"--limit", "2"}, "a"},
      {{"--offset", "20", "--format", "json"}, "{\"content\":\"\"}\n"},
      {{"--limit", "0", "--format", "json"}, "{\"content\":\"\"}\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.words));
    std::vector<std::string> words = {"cat", plain};
    words.insert(words.end(), row.words.begin(), row.words.end());
    CommandResult result = library.run(words);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, row.out);
  }
}

TEST_F(SectionCommandHandlers, CatRefusals) {
  struct Row {
    std::vector<std::string> words;
    int status;
    std::string err;
  };
  const std::vector<Row> rows = {
      {{"cat", guide, "--section", "x", "--offset", "0"}, 64, "Error: Provide address or offset/limit, not both\n"},
      {{"cat", guide, "--limit=-1", "--offset=-1"}, 64, "Error: Limit must be non-negative\n"},
      {{"cat"}, 64, "Error: Note ID or title is required\n"},
      {{"cat", locked, "--section", " "}, 64, "Error: Address must not be empty\n"},
      {{"cat", locked, "--limit", "3"}, 1, "Error: Note is locked: " + locked + "\n"},
      {{"cat", guide, "--section", "## Nope"}, 1, "Error: No section matched the address.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.words));
    CommandResult result = library.run(row.words);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(SectionCommandHandlers, OutlineListsEveryAddress) {
  CommandResult result = library.run({"outline", guide});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "# Guide\t0\t74\n# Guide\\npreamble\t8\t11\n# Guide\\n## Usage\t19\t28\n## Setup\t47\t27\n"
            "# Other\t74\t23\n# Other\\n## Usage\t82\t15\n");
  result = library.run({"outline", guide, "--section", "# Other", "--fields", "address", "--format", "json"});
  EXPECT_EQ(result.out, "[{\"address\":\"# Other\"},{\"address\":\"# Other\\n## Usage\"}]\n");
  EXPECT_EQ(library.run({"outline", plain, "--format", "json"}).out, "[]\n");
  // The note is looked up before the fields are checked.
  EXPECT_EQ(library.run({"outline", "nosuch", "--fields", "bogus"}).err, "Error: Note not found: nosuch\n");
}

TEST_F(SectionCommandHandlers, SearchInFindsIgnoringCase) {
  CommandResult result = library.run({"search-in", guide, "--string", "todo", "--context", "6"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "36\tt. TODO fi\t# Guide\\n## Usage\tbody\n65\tl. todo tw\t## Setup\tbody\n");
  result = library.run({"search-in", guide, "-s", "todo", "--count", "--limit", "1", "--fields", "bogus"});
  EXPECT_EQ(result.out, "2\n");
  result = library.run(
      {"search-in", guide, "-s", "todo", "--section", "## Setup", "--fields", "offset,section", "--format", "csv"});
  EXPECT_EQ(result.out, "offset,section\n65,## Setup\n");
  result = library.run({"search-in", guide, "-s", "todo", "--limit", "0", "--format", "json"});
  EXPECT_EQ(result.out, "");
  result = library.run({"search-in", guide, "-s", "absent", "--format", "json"});
  EXPECT_EQ(result.out, "[]\n");
  result = library.run({"search-in", guide, "--string", "line\\nIntro", "--context", "0"});
  EXPECT_EQ(result.out, "");
  result = library.run({"search-in", guide, "--string", "guide\\nintro", "--context", "0", "--fields", "snippet"});
  EXPECT_EQ(result.out, "Guide\\nIntro\n");
  result = library.run({"search-in", guide});
  EXPECT_EQ(result.status, 64);
  EXPECT_EQ(result.err, "Error: --string is required\n");
  result = library.run({"search-in", locked, "-s", "x", "--count"});
  EXPECT_EQ(result.err, "Error: Note is locked: " + locked + "\n");
}

}  // namespace
}  // namespace ravo
