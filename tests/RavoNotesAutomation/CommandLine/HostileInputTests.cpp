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

}  // namespace
}  // namespace ravo
