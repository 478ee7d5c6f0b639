// Input no note or query can be is refused before it reaches the library, and
// an error never repeats megabytes of it.
#include <gtest/gtest.h>

#include "TestLibrary.h"

namespace ravo {
namespace {

TEST(HostileInput, OversizedIdsAndQueriesAreRefusedWithoutEchoingThem) {
  testing::TestLibrary library;
  (void)library.addNote("# Mars\nRed planet.\n");
  const std::string hugeId(1'000'000, 'a');
  const std::string echoedId = "Error: Note not found: " + std::string(120, 'a') + "\u2026\n";
  const std::string longQuery(16385, 'm');
  const std::string queryError = "Error: The search query is longer than 16384 bytes\n";
  struct Row {
    std::vector<std::string> words;
    int status;
    std::string err;
  };
  const std::vector<Row> rows = {
      {{"cat", hugeId}, 1, echoedId},
      {{"append", hugeId, "--content", "x"}, 1, echoedId},
      {{"cat", "--title", std::string(2000, 'b')},
       1,
       "Error: No active note has the title " + std::string(120, 'b') +
           "\u2026. Trashed and archived notes can only be named by ID.\n"},
      {{"search", longQuery}, 64, queryError},
      {{"search", "--query", longQuery}, 64, queryError},
      {{"search", longQuery.substr(1)}, 0, "No notes found.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.words.front() + " " + std::to_string(row.words[1].size()));
    const testing::CommandResult result = library.run(row.words);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.err, row.err);
  }
}

// Every level of a tag is a tag of its own: text that would make a path deeper
// than the limit is no tag, and such a name is refused without being echoed.
TEST(HostileInput, ADeeplyNestedTagIsNoTagAndIsRefusedAsAName) {
  testing::TestLibrary library;
  const std::string id = library.addNote("# Plain\nbody\n");
  auto levels = [](std::size_t count) {
    std::string path = "a";
    for (std::size_t level = 1; level < count; ++level) path += "/a";
    return path;
  };
  const std::string deep = levels(100'000);
  const testing::CommandResult created =
      library.run({"create", "Deep", "--content", "#" + deep + "\n", "--fields", "tags", "--format", "json"});
  EXPECT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(created.out, "{\"tags\":[]}\n");
  const std::string deepest = levels(64);
  struct Row {
    std::string tag;
    int status;
    std::string err;
  };
  const std::vector<Row> rows = {
      {deepest, 0, ""},
      {levels(65), 64, "Error: Invalid tag name: " + levels(65).substr(0, 120) + "\u2026\n"},
      {deep, 64, "Error: Invalid tag name: " + deep.substr(0, 120) + "\u2026\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tag.size());
    const testing::CommandResult added = library.run({"tags", "add", id, row.tag});
    EXPECT_EQ(added.status, row.status);
    EXPECT_EQ(added.err, row.err);
  }
  const testing::CommandResult shown = library.run({"show", id, "--fields", "tags", "--format", "json"});
  EXPECT_NE(shown.out.find(deepest), std::string::npos) << shown.out.substr(0, 200);
}

}  // namespace
}  // namespace ravo
