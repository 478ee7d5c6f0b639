#include <gtest/gtest.h>

#include "RavoNotesAutomation/Engine/ContentHash.h"
#include "TestLibrary.h"

namespace ravo {
namespace {

using testing::CommandResult;

class WriteCommands : public ::testing::Test {
 protected:
  void SetUp() override { mars = library.addNote("# Mars\nRed planet.\n## Moons\nPhobos\n"); }

  std::string text() { return library.run({"cat", mars}).out; }

  testing::TestLibrary library;
  std::string mars;
};

TEST_F(WriteCommands, OverwriteChecksTheBaseHash) {
  const std::string before = text();
  CommandResult stale = library.run({"overwrite", mars, "--base", "0000000", "--content", "# Mars\\nNew"});
  EXPECT_EQ(stale.status, 1);
  EXPECT_EQ(stale.err, "Error: The note changed since it was read. Re-read it and retry.\n");
  EXPECT_EQ(text(), before);
  CommandResult json =
      library.run({"overwrite", mars, "--base", "0000000", "--content", "# Mars\\nNew", "--format", "json"});
  EXPECT_EQ(json.status, 64);  // overwrite takes no --format

  CommandResult fresh = library.run({"overwrite", mars, "--base", contentHash(before), "--content", "# Mars\\nNew\\n"});
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(fresh.out, "");
  EXPECT_EQ(text(), "# Mars\nNew\n");
}

TEST_F(WriteCommands, AppendAndEdit) {
  CommandResult result = library.run({"append", mars, "--section", "## Moons", "--content", "Deimos"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(text(), "# Mars\nRed planet.\n## Moons\nPhobos\nDeimos\n");
  result = library.run({"append", "--title", "Mars"}, "From stdin");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(text().find("From stdin"), std::string::npos);
  result = library.run({"edit", mars, "--find", "Phobos", "--replace", "PHOBOS", "--find", "Red ", "--delete"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(text().substr(0, 28), "# Mars\nplanet.\n## Moons\nPHOB");
  result = library.run({"edit", mars, "--find", "absent", "--replace", "x"});
  EXPECT_EQ(result.status, 1);
}

TEST_F(WriteCommands, CommandLineChecksComeBeforeTheLibrary) {
  struct Row {
    std::vector<std::string> words;
    std::string err;
  };
  const std::vector<Row> rows = {
      {{"append", mars, "--position", "Beginning", "--content", "x"},
       "Error: Invalid position: Beginning (use beginning or end)\n"},
      {{"append", mars}, "Error: Content is required\n"},
      {{"edit", mars, "--replace", "b", "--find", "a"},
       "Error: Every --find must be followed by exactly one action: --replace, --insert-after, --insert-before or "
       "--delete\n"},
      {{"tags", "add", mars}, "Error: <tags> is required\n"},
      {{"tags", "add"}, "Error: Note ID or title is required\n"},
      {{"tags", "rename", "a"}, "Error: <new> is required\n"},
      {{"tags", "rename", "a", "--from", "b"}, "Error: Provide the tag as an argument or option, not both\n"},
      {{"tags", "delete", "a", "--name", "b"}, "Error: Provide the tag as an argument or option, not both\n"},
      {{"pin", "add", mars}, "Error: <targets> is required\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.words));
    CommandResult result = library.run(row.words, "", /*stdinIsTTY=*/true);
    EXPECT_EQ(result.status, 64);
    EXPECT_EQ(result.err, row.err);
  }
  CommandResult missing = library.run({"edit", mars});
  EXPECT_EQ(
      missing.err,
      "Error: Missing expected argument '--find <find>'\nHelp:  --find <find>  Exact text to look for. Repeat it, "
      "each with its own action, for a batch. Interprets \\n, \\t, \\r, \\\\.\nUsage: ravonotes edit "
      "[<options>] [<note-id>]\n  See 'ravonotes edit --help' for more information.\n");
}

TEST_F(WriteCommands, TagsPinsAndMoves) {
  CommandResult result = library.run({"tags", "add", "--title", "Mars", "space", "planets/inner"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(library.run({"tags", "list", mars}).out, "#planets\n#planets/inner\n#space\n");
  EXPECT_EQ(library.run({"tags", "remove", mars, "space"}).status, 0);
  EXPECT_EQ(library.run({"pin", "add", mars, "global"}).status, 0);
  EXPECT_EQ(library.run({"pin"}).out, "global\n");
  EXPECT_EQ(library.run({"trash", mars}).status, 0);
  EXPECT_EQ(library.run({"list", "--location", "trash", "--fields", "title"}).out, "Mars\n");
  EXPECT_EQ(library.run({"restore", mars}).status, 0);
  EXPECT_EQ(library.run({"list", "--fields", "title,location"}).out, "Mars\tnotes\n");
}

}  // namespace
}  // namespace ravo

namespace ravo {
namespace {

using testing::CommandResult;

TEST(CreateCommand, CreatesAndPrintsTheRecord) {
  testing::TestLibrary library;
  CommandResult created = library.run({"create", "First note", "-c", "Hello #inbox", "--fields", "title,tags"});
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(created.out, "First note\t#inbox\n");
  EXPECT_EQ(library.run({"list", "--fields", "title"}).out, "First note\n");
  CommandResult again =
      library.run({"create", "first NOTE", "--if-not-exists", "-c", "other", "--fields", "title", "--format", "json"});
  EXPECT_EQ(again.out, "{\"title\":\"First note\"}\n");
  EXPECT_EQ(library.run({"list", "--count"}).out, "1\n");
  CommandResult piped = library.run({"create", "--fields", "title"}, "# From stdin\nbody");
  EXPECT_EQ(piped.out, "From stdin\n");
  EXPECT_EQ(library.run({"create", " \r\n ", "--if-not-exists"}).err, "Error: --if-not-exists requires a title\n");
  EXPECT_EQ(library.run({"create", "T", "--template", "X", "-c", "body"}).err,
            "Error: Provide content or a template, not both\n");
}

TEST(CreateCommand, CreatesFromATemplate) {
  testing::TestLibrary library;
  (void)library.addNote("# Standup\n#template/daily\nNotes for {{title}}\n");
  CommandResult created = library.run({"create", "Monday", "--template", "  STANDUP ", "--tags", "team", "--fields",
                                       "title,tags,content", "--format", "json"});
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_NE(created.out.find("Notes for Monday"), std::string::npos) << created.out;
  EXPECT_NE(created.out.find("\"tags\":[\"#team\"]"), std::string::npos) << created.out;
  EXPECT_EQ(created.out.find("#template"), std::string::npos) << created.out;
  CommandResult missing = library.run({"create", "--template", "Weekly"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Error: No template with title: Weekly\n");
}

}  // namespace
}  // namespace ravo
