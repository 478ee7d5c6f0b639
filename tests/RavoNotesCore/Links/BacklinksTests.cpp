#include <gtest/gtest.h>

#include <chrono>

#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabasePool.h"
#include "RavoNotesCore/Database/SearchCompiler.h"
#include "RavoNotesCore/Links/Backlinks.h"
#include "RavoNotesCore/Search/SearchExpr.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "TestSupport/LibraryBuilder.h"

namespace ravo {
namespace {

using testing::LibraryBuilder;
using testing::NoteSeed;

const Date start = std::chrono::sys_days{std::chrono::year{2024} / 3 / 1};

// "line:start-end" for each match.
std::vector<std::string> places(std::string_view title, std::string_view text) {
  std::vector<std::string> out;
  for (const MentionMatch& m : MentionSearch::mentionMatches(title, text)) {
    out.push_back(std::to_string(m.line) + ":" + std::to_string(m.start) + "-" + std::to_string(m.end));
  }
  return out;
}

TEST(MentionSearchTest, FindsWholeWordMentionsInRunningTextOnly) {
  struct Case {
    const char* title;
    const char* text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Plan", "Planning, Replan and Plan9", {}},
      {"Plan", "(plan) and PLAN.", {"0:1-5", "0:11-15"}},
      {"Plan", "x\nthe plan\n`Plan` [Plan](u) [[Plan]] <!-- Plan -->", {"1:4-8"}},
      {"Plan", "```\nPlan\n```\nPlan", {"3:0-4"}},
      {"Why?", "Why?s and (why? but yWhy?", {"0:0-4", "0:11-15"}},
      {"東京", "私は東京に", {"0:2-4"}},
      {"Café", "cafe\u0301 and CAFÉ", {"0:0-5", "0:10-14"}},
      {"Café", "Cafés", {}},
      {"a b", "a  b and a b", {"0:9-12"}},
      {"aa", "aaa aa", {"0:4-6"}},
      {"", "anything", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " in " + c.text);
    EXPECT_EQ(places(c.title, c.text), c.expected);
  }
}

class BacklinksTest : public ::testing::Test {
 protected:
  LibraryBuilder library{start};
};

TEST_F(BacklinksTest, ListsLinkingNotesWithPlacesAndMentionsWithout) {
  std::string target = library.addNote("# Plan\nbody");
  std::string linking = library.addNote("# Linking\nSee [[plan|the plan]] and [[Plan/Steps]].");
  std::string lockedLinking = library.addNote("# Locked\n[[Plan]]", NoteSeed{.locked = true});
  std::string mentioning = library.addNote("# Mentioning\r\nWe follow the plan, as agreed.");
  library.addNote("# Trashed\n[[Plan]] plan", NoteSeed{.location = NoteLocation::trash});
  library.addNote("# Locked mention\nthe plan", NoteSeed{.locked = true});
  library.addNote("# Code only\n`plan`");
  // A note locked with a link keeps the link row it had when it was plain.
  library.database().pool()->write([&](Database& db) {
    db.execute("INSERT INTO wiki_link (sourceNoteId, ordinal, targetKey, targetTitle) VALUES (?, 0, 'plan', 'Plan')",
               {lockedLinking});
  });

  Backlinks result = backlinks(library.store(), target);
  EXPECT_TRUE(result.canLink);
  EXPECT_FALSE(result.linkedTruncated);
  EXPECT_FALSE(result.unlinkedTruncated);
  ASSERT_EQ(result.linked.size(), 2u);
  EXPECT_EQ(result.linked[0].noteId, lockedLinking);
  EXPECT_TRUE(result.linked[0].mentions.empty());
  EXPECT_FALSE(result.linked[0].canLink());
  EXPECT_EQ(result.linked[1].noteId, linking);
  EXPECT_EQ(result.linked[1].mentions, (std::vector<Mention>{{linking, 1, {4, 21}, "See the plan and Plan/Steps."},
                                                             {linking, 1, {26, 40}, "See the plan and Plan/Steps."}}));
  ASSERT_EQ(result.unlinked.size(), 1u);
  EXPECT_EQ(result.unlinked[0].noteId, mentioning);
  EXPECT_TRUE(result.unlinked[0].canLink());
  ASSERT_EQ(result.unlinked[0].mentions.size(), 1u);
  const Mention& mention = result.unlinked[0].mentions[0];
  EXPECT_EQ(mention.line, 1);
  EXPECT_EQ(mention.range, (ScalarRange{14, 18}));
  EXPECT_EQ(mention.id(), mentioning + ":1:14");
}

TEST_F(BacklinksTest, TitleTakenByANewerNoteHasNoLinkedNotesButStillMentions) {
  std::string older = library.addNote("# Plan\nold");
  library.addNote("# Linking\n[[Plan]]");
  library.addNote("# Mentioning\nthe plan");
  library.addNote("# plan\nnewer note with the same key");

  Backlinks result = backlinks(library.store(), older);
  EXPECT_TRUE(result.linked.empty());
  EXPECT_FALSE(result.canLink);
  ASSERT_EQ(result.unlinked.size(), 2u);  // the linking note mentions nothing outside its link
}

TEST_F(BacklinksTest, EmptyForMissingNotesAndEmptyTitles) {
  std::string untitled = library.addNote("");
  library.addNote("# Other\n[[]]");
  EXPECT_EQ(backlinks(library.store(), untitled), Backlinks{});
  EXPECT_EQ(backlinks(library.store(), "missing"), Backlinks{});
}

TEST_F(BacklinksTest, TitlesThatCannotBeLinkedAreStillMentioned) {
  std::string target = library.addNote("# a|b\n");
  library.addNote("# Other\nsee a|b here");
  Backlinks result = backlinks(library.store(), target);
  EXPECT_FALSE(result.canLink);
  ASSERT_EQ(result.unlinked.size(), 1u);
}

TEST_F(BacklinksTest, MentionLimitTruncatesOnlyWhenCandidatesRemain) {
  std::string target = library.addNote("# Plan");
  std::string two = library.addNote("# A\nplan plan");
  library.addNote("# B\nplan");

  // Newest first: B gives one, A two of which only one fits.
  Backlinks cut = backlinks(library.store(), target, 200, 2);
  ASSERT_EQ(cut.unlinked.size(), 2u);
  EXPECT_EQ(cut.unlinked[1].noteId, two);
  EXPECT_EQ(cut.unlinked[1].mentions.size(), 1u);
  EXPECT_TRUE(cut.unlinkedTruncated);

  // The limit reached on the last row of a short page: nothing is left out.
  Backlinks exact = backlinks(library.store(), target, 200, 3);
  EXPECT_EQ(exact.unlinked.size(), 2u);
  EXPECT_FALSE(exact.unlinkedTruncated);

  // The limit reached before the last row of the page.
  Backlinks early = backlinks(library.store(), target, 200, 1);
  EXPECT_EQ(early.unlinked.size(), 1u);
  EXPECT_TRUE(early.unlinkedTruncated);
}

TEST_F(BacklinksTest, PagesThroughCandidatesWithoutLosingOrRepeatingOne) {
  std::string target = library.addNote("# Plan");
  // 300 candidates the full-text search finds, newest first; only the 250th
  // (the last of the first page) and the 300th mention the title.
  for (int i = 0; i < 300; ++i) {
    library.addNote("# N" + std::to_string(i) + (i % 50 == 0 && i < 100 ? "\nthe plan" : "\n[plan](https://x)"));
  }
  std::int64_t candidates = library.database().pool()->read([&](Database& db) {
    SearchCompiler::Context context;
    std::string condition = SearchCompiler::predicate(SearchExpr::term("Plan"), context);
    return *db.fetchValue<std::int64_t>(
        "SELECT count(*) FROM note n JOIN note_search_content c ON c.noteId = n.id WHERE " + condition,
        context.arguments);
  });
  ASSERT_EQ(candidates, 301);

  // The limit met on the last row of a full page: more candidates may follow.
  Backlinks first = backlinks(library.store(), target, 200, 1);
  ASSERT_EQ(first.unlinked.size(), 1u);
  EXPECT_TRUE(first.unlinkedTruncated);

  Backlinks all = backlinks(library.store(), target);
  ASSERT_EQ(all.unlinked.size(), 2u);
  EXPECT_EQ(all.unlinked[0].noteId, first.unlinked[0].noteId);
  EXPECT_NE(all.unlinked[1].noteId, all.unlinked[0].noteId);
  EXPECT_FALSE(all.unlinkedTruncated);
}

TEST_F(BacklinksTest, LinkedListIsCutAtTheLimit) {
  std::string target = library.addNote("# Plan");
  for (int i = 0; i < 3; ++i) library.addNote("# L" + std::to_string(i) + "\n[[Plan]]");
  Backlinks result = backlinks(library.store(), target, 2, 50);
  EXPECT_EQ(result.linked.size(), 2u);
  EXPECT_TRUE(result.linkedTruncated);
}

TEST_F(BacklinksTest, WritesToNotesAreObservedUntilTheTokenGoes) {
  std::atomic<int> changes{0};
  {
    ObservationToken token = observeNoteWrites(library.store(), nullptr, [&] { ++changes; });
    library.addNote("# One");
    EXPECT_GE(changes.load(), 1);
  }
  int seen = changes.load();
  library.addNote("# Two");
  EXPECT_EQ(changes.load(), seen);

  std::string target = library.addNote("# Plan");
  library.addNote("# M\nplan");
  EXPECT_EQ(backlinksInBackground(library.store(), target).get().unlinked.size(), 1u);
}

}  // namespace
}  // namespace ravo
