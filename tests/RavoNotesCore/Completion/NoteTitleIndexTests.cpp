#include <gtest/gtest.h>

#include <chrono>

#include "RavoNotesCore/Attachments/AttachmentSourceGuard.h"
#include "RavoNotesCore/Completion/NoteTitleIndex.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabasePool.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/LibraryBuilder.h"

namespace ravo {
namespace {

using testing::LibraryBuilder;
using testing::NoteSeed;

const Date start = std::chrono::sys_days{std::chrono::year{2024} / 3 / 1};

class NoteTitleIndexTest : public ::testing::Test {
 protected:
  std::vector<NoteTitleIndex::Entry> entries(std::stop_token stop = {}) {
    return *library.database().pool()->read([&](Database& db) { return index.entries(db, stop); });
  }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const NoteTitleIndex::Entry& entry : entries()) out.push_back(entry.title + (entry.archived ? " (a)" : ""));
    return out;
  }

  LibraryBuilder library{start};
  NoteTitleIndex index;
};

TEST_F(NoteTitleIndexTest, ListsEachLiveTitleOnceNewestFirst) {
  EXPECT_TRUE(entries().empty());
  library.addNote("# Plan");
  library.addNote("# Archived", NoteSeed{.location = NoteLocation::archive});
  library.addNote("# Trashed", NoteSeed{.location = NoteLocation::trash});
  library.addNote("");
  library.addNote("# PLAN");
  EXPECT_EQ(titles(), (std::vector<std::string>{"PLAN", "Archived (a)"}));
}

TEST_F(NoteTitleIndexTest, RefoldsOnlyChangedTitles) {
  library.addNote("# One");
  std::string two = library.addNote("# Two");
  library.addNote("# Three");
  EXPECT_EQ(entries().size(), 3u);
  EXPECT_EQ(index.foldCount(), 3);

  // Unchanged table: the cached list, nothing folded.
  EXPECT_EQ(entries().size(), 3u);
  EXPECT_EQ(index.foldCount(), 3);

  // Invalidated: rebuilt, but every title is taken from the earlier folds.
  index.invalidate();
  EXPECT_EQ(entries().size(), 3u);
  EXPECT_EQ(index.foldCount(), 3);

  (void)library.store().updateText(two, "# Second", 1, library.lastDate() + std::chrono::hours(1));
  std::vector<NoteTitleIndex::Entry> list = entries();
  EXPECT_EQ(index.foldCount(), 4);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].title, "Second");
  EXPECT_EQ(list[0].key, "second");
}

TEST_F(NoteTitleIndexTest, UnseenChangeNeedsInvalidation) {
  std::string id = library.addNote("# Plan");
  EXPECT_EQ(titles(), std::vector<std::string>{"Plan"});
  // A change that keeps the row count and the largest modifiedAt.
  library.database().pool()->write(
      [&](Database& db) { db.execute("UPDATE note SET location = 'archive' WHERE id = ?", {id}); });
  EXPECT_EQ(titles(), std::vector<std::string>{"Plan"});
  index.invalidate();
  EXPECT_EQ(titles(), std::vector<std::string>{"Plan (a)"});
}

TEST_F(NoteTitleIndexTest, ACancelledRebuildStopsEveryThousandRowsAndKeepsTheOldState) {
  std::stop_source cancelled;
  cancelled.request_stop();
  library.addNote("# Small");
  EXPECT_EQ(entries(cancelled.get_token()).size(), 1u);  // fewer than 1,024 rows finish

  library.store().write([&](Database& db) {
    for (int i = 0; i < 1100; ++i) {
      (void)NoteStore::insertNote(db, std::nullopt, "# N" + std::to_string(i), start + std::chrono::seconds(i),
                                  std::nullopt);
    }
  });
  testing::expectError<CancellationError>([&] { (void)entries(cancelled.get_token()); });
  EXPECT_EQ(index.foldCount(), 1);
  EXPECT_EQ(entries().size(), 1101u);
}

}  // namespace
}  // namespace ravo
