#include <gtest/gtest.h>

#include "TestLibrary.h"

namespace ravo {
namespace {

using testing::CommandResult;

class ListingCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    mars = library.addNote("# Mars\nRed planet with water ice.\n#space #work/meetings\n", {.pinnedInTags = {"space"}});
    venus = library.addNote("# Venus\nHot and cloudy. Water? No water.\n#space\n");
    archived = library.addNote("# Old plans\nwater everywhere\n", {.location = NoteLocation::archive});
    pinned = library.addNote("# Pinned\nAlways first.\n#work\n", {.pinned = true});
    locked = library.addNote("# Secret\nwater\n", {.locked = true});
  }

  testing::TestLibrary library;
  std::string mars, venus, archived, pinned, locked;
};

TEST_F(ListingCommands, ListSortsPinnedFirstThenNewest) {
  CommandResult result = library.run({"list", "--fields", "id,title"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, pinned + "\tPinned\n" + locked + "\tSecret\n" + venus + "\tVenus\n" + mars + "\tMars\n");
  result = library.run({"list", "--sort", "title:asc", "--fields", "title", "--location", "all", "-n", "2", "-o=1"});
  EXPECT_EQ(result.out, "Old plans\nPinned\n");
  result = library.run({"list", "--count", "--location", "all"});
  EXPECT_EQ(result.out, "5\n");
  result = library.run({"list", "--count", "--format", "json"});
  EXPECT_EQ(result.out, "{\"count\":4}\n");
}

TEST_F(ListingCommands, ListByTagIncludesNestedChildren) {
  for (std::string value : {"work", "#Work", "  work# "}) {
    SCOPED_TRACE(value);
    CommandResult result = library.run({"list", "--tag", value, "--fields", "title"});
    EXPECT_EQ(result.out, "Pinned\nMars\n");
  }
  EXPECT_EQ(library.run({"list", "--tag", " # ", "--count"}).out, "4\n");
}

TEST_F(ListingCommands, EmptyListsAreNoError) {
  CommandResult result = library.run({"list", "--tag", "nosuch"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "No notes found.\n");
  result = library.run({"list", "--tag", "nosuch", "--format", "json"});
  EXPECT_EQ(result.out, "[]\n");
  EXPECT_EQ(result.err, "");
  result = library.run({"list", "--limit", "0"});
  EXPECT_EQ(result.out + result.err, "");
}

TEST_F(ListingCommands, LockedNotesShowNoContentOrLength) {
  CommandResult result = library.run({"show", locked, "--fields", "title,locked,length,content", "--format", "json"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "{\"error\":{\"code\":\"note_locked\",\"message\":\"Note is locked: " + locked + "\"}}\n");
  result = library.run({"show", locked, "--fields", "title,locked,length", "--format", "json"});
  EXPECT_EQ(result.out, "{\"title\":\"Secret\",\"locked\":\"yes\",\"length\":0}\n");
  result = library.run({"list", "--tag", "space", "--fields", "title,content", "--format", "csv"});
  EXPECT_EQ(result.out,
            "title,content\nVenus,\"# Venus\nHot and cloudy. Water? No water.\n#space\n\"\nMars,\"# Mars\nRed planet "
            "with water ice.\n#space #work/meetings\n\"\n");
}

TEST_F(ListingCommands, ShowSelectsByIdOrTitle) {
  CommandResult result = library.run({"show", "--title", "mars"});
  EXPECT_EQ(result.status, 0) << result.err;
  // Tags list every tag of the note with its ancestors.
  EXPECT_EQ(result.out, mars + "\tMars\t#space,#work,#work/meetings\n");
  result = library.run({"show", mars, "--title", "Mars"});
  EXPECT_EQ(result.status, 64);
  EXPECT_EQ(result.err, "Error: Provide note ID or title, not both\n");
  result = library.run({"show", "nosuch"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Error: Note not found: nosuch\n");
}

TEST_F(ListingCommands, SearchCountsMatches) {
  CommandResult result = library.run({"search", "water", "--fields", "title,matches"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Venus\t2\nMars\t1\n");
  result = library.run({"search", "water", "--count", "--location", "all"});
  EXPECT_EQ(result.out, "3\n");
  result = library.run({"search", "nothing-like-this"});
  EXPECT_EQ(result.err, "No notes found.\n");
  result = library.run({"search", "q", "--query", "r"});
  EXPECT_EQ(result.status, 64);
}

TEST_F(ListingCommands, TagsAndPins) {
  EXPECT_EQ(library.run({"tags"}).out, "#space\n#work\n#work/meetings\n");
  EXPECT_EQ(library.run({"tags", "list", "--count"}).out, "3\n");
  EXPECT_EQ(library.run({"tags", "list", "--title", "Venus", "--format", "json"}).out, "[{\"tag\":\"#space\"}]\n");
  EXPECT_EQ(library.run({"pin"}).out, "global\n#space\n");
  EXPECT_EQ(library.run({"pin", "list", mars}).out, "#space\n");
  EXPECT_EQ(library.run({"pin", "list", venus, "--format", "json"}).out, "[]\n");
  CommandResult both = library.run({"pin", "list", venus, "--title", "Venus"});
  EXPECT_EQ(both.status, 64);
  EXPECT_EQ(both.err, "Error: Provide note ID or title, not both\n");
}

TEST(ListingCommandsLibrary, AMissingLibraryIsReported) {
  testing::TemporaryDirectory folder;
  testing::MemoryIO memory;
  int status = RavoNotesCLI::run({"ravonotes", "--data-dir", folder.path().string(), "list"},
                                 AutomationContext::isolated({}), memory.io());
  EXPECT_EQ(status, 1);
  EXPECT_EQ(memory.err->rfind("Error: No Ravo Notes library found at ", 0), 0u) << *memory.err;
  // Checks that need no library come first.
  *memory.err = "";
  status = RavoNotesCLI::run({"ravonotes", "--data-dir", folder.path().string(), "list", "--limit=-1"},
                             AutomationContext::isolated({}), memory.io());
  EXPECT_EQ(status, 64);
  EXPECT_EQ(*memory.err, "Error: Limit must be non-negative\n");
}

}  // namespace
}  // namespace ravo
