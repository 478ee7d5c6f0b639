#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabasePool.h"
#include "RavoNotesCore/Library/Workspace.h"
#include "RavoNotesCore/Links/WikiLinkTargets.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/LibraryBuilder.h"

namespace ravo {
namespace {

using testing::LibraryBuilder;

const Date start = std::chrono::sys_days{std::chrono::year{2024} / 3 / 1};
const Date later = start + std::chrono::hours(24);

class WikiLinkTargetsTest : public ::testing::Test {
 protected:
  WikiLinkTarget follow(std::string_view title, std::optional<std::string> heading = std::nullopt,
                        std::string_view from = "from", const std::optional<Workspace>& workspace = std::nullopt) {
    return WikiLinkTargets::resolveOrCreate(library.store(), title, heading, from, workspace, later);
  }

  LibraryBuilder library{start};
};

TEST_F(WikiLinkTargetsTest, FollowsToTheNewestNoteWithTheTitleKeyAndItsHeading) {
  std::string older = library.addNote("# Meeting notes\n## Agenda\n## Actions");
  library.addNote("# Other\n[[Meeting notes]]");
  EXPECT_EQ(follow("  meeting   NOTES "), (WikiLinkTarget{older, std::nullopt, false, std::nullopt}));
  // The title line is heading 0.
  EXPECT_EQ(follow("Meeting notes", "actions"), (WikiLinkTarget{older, 2, false, std::nullopt}));
  EXPECT_EQ(follow("Meeting notes", "Missing").headingIndex, std::nullopt);
  EXPECT_EQ(follow("", "Agenda", older), (WikiLinkTarget{older, 1, false, std::nullopt}));
  testing::expectError<StoreError>([&] { (void)follow("", "Agenda", ""); }, StoreError::Kind::noteNotFound);

  std::string newer = library.addNote("# MEETING NOTES");
  EXPECT_EQ(follow("Meeting notes").noteId, newer);
  // A title with markup finds the note by the title the parser derives from it.
  EXPECT_EQ(follow("**Meeting** notes").noteId, newer);
  EXPECT_EQ(WikiLinkTargets::noteIdForWikiTitle(library.store(), "meeting notes"), newer);
}

TEST_F(WikiLinkTargetsTest, CreatesAMissingNoteWithItsTagsAndTheCaretAfterTheTitle) {
  WikiLinkTarget made = follow("  Brand   new\tidea ", "Part");
  EXPECT_TRUE(made.created);
  EXPECT_EQ(made.caretOffset, 16);
  EXPECT_EQ(made.headingIndex, std::nullopt);
  EXPECT_EQ(library.store().note(made.noteId)->text, "# Brand new idea");
  EXPECT_EQ(follow("brand new idea"), (WikiLinkTarget{made.noteId, std::nullopt, false, std::nullopt}));

  WikiLinkTarget tagged = follow("Trip #travel/japan");
  EXPECT_EQ(tagged.caretOffset, 20);
  EXPECT_EQ(library.store().note(tagged.noteId)->text, "# Trip #travel/japan");

  Workspace work("work");
  WikiLinkTarget inWorkspace = follow("Status", std::nullopt, "from", work);
  EXPECT_EQ(library.store().note(inWorkspace.noteId)->text, "# Status\n#work");
  WikiLinkTarget under = follow("Plan #work/q3", std::nullopt, "from", work);
  EXPECT_EQ(library.store().note(under.noteId)->text, "# Plan #work/q3");
}

TEST_F(WikiLinkTargetsTest, TwoProcessesFollowingOneMissingLinkMakeOneNote) {
  constexpr int titles = 15;
  const std::filesystem::path database = library.paths().database();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int code = 0;
      try {
        char go = 0;
        if (read(ready[0], &go, 1) != 1) _exit(3);
        AppDatabase db(database);
        NoteStore store(db, std::nullopt, library.paths());
        for (int i = 0; i < titles; ++i) {
          (void)WikiLinkTargets::resolveOrCreate(store, "Shared " + std::to_string(i), std::nullopt, "from",
                                                 std::nullopt, later);
        }
      } catch (...) {
        code = 1;
      }
      _exit(code);
    }
    children.push_back(pid);
  }
  ASSERT_EQ(write(ready[1], "gg", 2), 2);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  close(ready[0]);
  close(ready[1]);
  std::int64_t notes = library.database().pool()->read([](Database& db) {
    return *db.fetchValue<std::int64_t>("SELECT count(*) FROM note WHERE title LIKE 'Shared %'");
  });
  EXPECT_EQ(notes, titles);
}

TEST_F(WikiLinkTargetsTest, FindsNotesImportedFromBear) {
  std::string imported = library.addNote("# Imported");
  library.database().pool()->write([&](Database& db) {
    db.execute("INSERT INTO external_ref (source, externalId, noteId) VALUES ('bear', 'B-1', ?)", {imported});
    db.execute("INSERT INTO external_ref (source, externalId, noteId) VALUES ('obsidian', 'B-2', ?)", {imported});
    db.execute("INSERT INTO external_ref (source, externalId, noteId) VALUES ('bear', 'B-3', NULL)");
  });
  EXPECT_EQ(WikiLinkTargets::noteIdForBearId(library.store(), "B-1"), imported);
  EXPECT_EQ(WikiLinkTargets::noteIdForBearId(library.store(), "B-2"), std::nullopt);
  EXPECT_EQ(WikiLinkTargets::noteIdForBearId(library.store(), "B-3"), std::nullopt);
  EXPECT_EQ(WikiLinkTargets::noteIdForBearId(library.store(), "' OR 1=1 --"), std::nullopt);
}

TEST(HeadingLinkTest, WritesOnlyLinksThatReachTheHeading) {
  using Result = std::variant<std::string, HeadingLinkFailure>;
  struct Case {
    const char* title;
    const char* heading;
    std::vector<std::string> earlier;
    Result expected;
  };
  const Case cases[] = {
      {"A/B", "Intro", {}, std::string("[[A\\/B/Intro]]")},
      {"  Plan  ", " Next   steps ", {"Intro"}, std::string("[[Plan/Next steps]]")},
      {"Plan", "Steps", {"Intro", "steps"}, HeadingLinkFailure::repeated},
      {"Plan", "a|b", {}, HeadingLinkFailure::unspellable},
      {"Plan", "a]]b", {}, HeadingLinkFailure::unspellable},
      {"Pl|an", "Steps", {}, HeadingLinkFailure::unspellable},
      {"Plan", "  ", {}, HeadingLinkFailure::unspellable},
      {" \t", "Steps", {}, HeadingLinkFailure::untitled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " / " + c.heading);
    EXPECT_EQ(WikiLinkTargets::headingLink(c.title, c.heading, c.earlier), c.expected);
  }
}

}  // namespace
}  // namespace ravo
