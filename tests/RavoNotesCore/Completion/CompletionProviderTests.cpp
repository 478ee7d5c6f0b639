#include <gtest/gtest.h>

#include <chrono>

#include "RavoNotesCore/Attachments/AttachmentSourceGuard.h"
#include "RavoNotesCore/Completion/CompletionProvider.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/LibraryBuilder.h"

namespace ravo {
namespace {

using testing::LibraryBuilder;
using testing::NoteSeed;

const Date start = std::chrono::sys_days{std::chrono::year{2024} / 3 / 1};

std::vector<std::string> labels(const std::vector<CompletionItem>& items) {
  std::vector<std::string> out;
  for (const CompletionItem& item : items) out.push_back(item.label + (item.detail ? " [" + *item.detail + "]" : ""));
  return out;
}

class CompletionProviderTest : public ::testing::Test {
 protected:
  LibraryBuilder library{start};
  CompletionProvider provider{library.database()};
};

TEST_F(CompletionProviderTest, NotesRankExactThenPrefixThenWordThenAnywhereThenInOrder) {
  std::string source = library.addNote("# Source plan");
  library.addNote("# Pale lantern");
  library.addNote("# Airplane");
  library.addNote("# Old plan");
  library.addNote("# Plan archive", NoteSeed{.location = NoteLocation::archive});
  library.addNote("# Planning");
  library.addNote("# Plan");
  library.addNote("# Café plan");
  library.addNote("# a|plan");
  library.addNote("# Zebra");
  const std::vector<std::string> ranked = {"Plan",     "Planning",    "Plan archive [Archive]", "Café plan", "Old plan",
                                           "Airplane", "Pale lantern"};
  struct Case {
    std::string query;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"PLAN", ranked},
      {"  plàn ", ranked},
      {"cafe", {"Café plan"}},
      {"CAFÉ P", {"Café plan"}},
      {"zzz", {}},
      {std::string(100000, 'p'), {}},
      {std::string(50000, 'x') + "\xE6\x9D\xB1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.substr(0, 20));
    EXPECT_EQ(labels(provider.notes(c.query, source)), c.expected);
  }
}

TEST_F(CompletionProviderTest, NotesInScriptsWithoutSpacesAndWithSlashes) {
  library.addNote("# 東京タワー");
  library.addNote("# 大阪");
  library.addNote("# Projects/2024");
  EXPECT_EQ(labels(provider.notes("タワ", "")), std::vector<std::string>{"東京タワー"});
  EXPECT_EQ(labels(provider.notes("東タ", "")), std::vector<std::string>{"東京タワー"});
  EXPECT_EQ(labels(provider.notes("阪大", "")), std::vector<std::string>{});
  std::vector<CompletionItem> slash = provider.notes("projects/", "");
  ASSERT_EQ(slash.size(), 1u);
  EXPECT_EQ(slash[0].insert, "Projects\\/2024");
}

TEST_F(CompletionProviderTest, NotesStopAtTheLimitAndOnCancellation) {
  library.store().write([&](Database& db) {
    for (int i = 0; i < 60; ++i) {
      (void)NoteStore::insertNote(db, std::nullopt, "# Item " + std::to_string(i), start + std::chrono::seconds(i),
                                  std::nullopt);
    }
  });
  std::vector<CompletionItem> items = provider.notes("", "");
  ASSERT_EQ(items.size(), CompletionProvider::limit);
  EXPECT_EQ(items.front().label, "Item 59");
  std::stop_source stop;
  stop.request_stop();
  testing::expectError<CancellationError>([&] { (void)provider.notes("item", "", stop.get_token()); });
}

TEST_F(CompletionProviderTest, TagsOfOtherLiveNotesMostUsedFirst) {
  std::string source = library.addNote("# Source #solo #work");
  library.addNote("# A #work #home/garden");
  library.addNote("# B #work #home");
  library.addNote("# C #reading list# ", NoteSeed{.location = NoteLocation::archive});
  library.addNote("# D #trashed", NoteSeed{.location = NoteLocation::trash});
  std::vector<CompletionItem> all = provider.tags("", source);
  EXPECT_EQ(labels(all), (std::vector<std::string>{"home [2]", "work [2]", "home/garden [1]", "reading list [1]"}));
  // Equal counts fall back to the folded path.
  EXPECT_EQ(all[1].insert, "#work ");
  EXPECT_EQ(all[3].insert, "#reading list# ");
  EXPECT_EQ(labels(provider.tags("GARD", source)), std::vector<std::string>{"home/garden [1]"});
  EXPECT_EQ(labels(provider.tags("ist", source)), std::vector<std::string>{"reading list [1]"});
  EXPECT_FALSE(provider.tagIconMap().empty());
}

TEST_F(CompletionProviderTest, HeadingsALinkCanReachInScoreThenDocumentOrder) {
  std::string source = library.addNote("# Source\n## Intro\n## Next steps\n### a]]b\n## Stepping stones");
  library.addNote("# Other\n## Budget");
  EXPECT_EQ(labels(provider.headings("", "step", source, std::nullopt, std::nullopt)),
            (std::vector<std::string>{"Stepping stones [H2]", "Next steps [H2]"}));
  EXPECT_EQ(labels(provider.headings("  other ", "", source, std::nullopt, std::nullopt)),
            (std::vector<std::string>{"Other [H1]", "Budget [H2]"}));
  EXPECT_TRUE(provider.headings("Nobody", "", source, std::nullopt, std::nullopt).empty());

  const std::string live = "# Source\n## Fresh   heading";
  EXPECT_EQ(labels(provider.headings("", "fh", source, live, 7)), std::vector<std::string>{"Fresh heading [H2]"});
  (void)provider.headings("", "", source, live, 7);
  EXPECT_EQ(provider.liveHeadings().parseCount(), 1);
}

TEST(LiveHeadingsTest, ParsesOncePerTextAndRevision) {
  LiveHeadings live;
  EXPECT_TRUE(live.headings("n", 1, "plain").empty());
  EXPECT_TRUE(live.headings("n", 1, "plain").empty());
  EXPECT_EQ(live.parseCount(), 1);
  EXPECT_EQ(live.headings("n", 1, "# T\n## H").size(), 2u);
  EXPECT_EQ(live.parseCount(), 2);
  (void)live.headings("n", std::nullopt, "# Other");
  (void)live.headings("n", 1, "# T\n## H");
  EXPECT_EQ(live.parseCount(), 3);
}

}  // namespace
}  // namespace ravo
