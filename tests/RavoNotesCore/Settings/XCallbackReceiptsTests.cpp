#include <gtest/gtest.h>

#include <mutex>

#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Database/Record.h"
#include "RavoNotesCore/Settings/XCallbackReceipts.h"
#include "RavoNotesCore/Support/Log.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using std::chrono::seconds;
using Date = XCallbackReceipts::Date;

class XCallbackReceiptsTest : public ::testing::Test {
 protected:
  void addNote(const std::string& id, NoteLocation location = NoteLocation::notes) {
    Note note;
    note.id = id;
    note.createdAt = note.modifiedAt = start_;
    note.location = location;
    database_.pool()->write([&](Database& db) { records::insert(db, note); });
  }
  void trash(const std::string& id) {
    database_.pool()->write([&](Database& db) { db.execute("UPDATE note SET location = 'trash' WHERE id = ?", {id}); });
  }
  std::optional<std::string> storedText() {
    return database_.pool()->read([](Database& db) {
      return db.fetchValue<std::string>("SELECT value FROM setting WHERE key = 'xcallback.receipts'");
    });
  }
  std::vector<XCallbackReceipts::Entry> stored() {
    auto text = storedText();
    return text ? XCallbackReceipts::decodeList(*text) : std::vector<XCallbackReceipts::Entry>{};
  }

  AppDatabase database_ = AppDatabase::inMemory();
  XCallbackReceipts receipts_{database_};
  Date start_ = Date(seconds(1'800'000'000));
};

TEST_F(XCallbackReceiptsTest, ReceiptLivesForAnHour) {
  addNote("note-1");
  receipts_.record("fp", "note-1", start_);
  EXPECT_EQ(receipts_.noteID("fp", start_ + seconds(3599)), "note-1");
  EXPECT_EQ(receipts_.noteID("other", start_ + seconds(10)), std::nullopt);
  EXPECT_EQ(receipts_.noteID("fp", start_ + seconds(3600)), std::nullopt);
  EXPECT_TRUE(stored().empty());  // the lookup dropped the expired entry
  EXPECT_EQ(storedText(), "[]");
}

TEST_F(XCallbackReceiptsTest, ReceiptOfATrashedNoteAnswersNothingButStays) {
  addNote("note-1");
  addNote("archived", NoteLocation::archive);
  receipts_.record("fp", "note-1", start_);
  receipts_.record("fp-archived", "archived", start_);
  EXPECT_EQ(receipts_.noteID("fp-archived", start_), "archived");
  trash("note-1");
  EXPECT_EQ(receipts_.noteID("fp", start_ + seconds(1)), std::nullopt);
  EXPECT_EQ(stored().size(), 2u);
  receipts_.record("gone", "never-existed", start_);
  EXPECT_EQ(receipts_.noteID("gone", start_), std::nullopt);
}

TEST_F(XCallbackReceiptsTest, RecordReplacesSettleRemovesAndCapacityHolds) {
  receipts_.record("fp", "first", start_);
  receipts_.record("fp", "second", start_ + seconds(5));
  std::vector<XCallbackReceipts::Entry> entries = stored();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].noteID, "second");
  EXPECT_EQ(entries[0].recordedAt, start_ + seconds(5));

  receipts_.settle("fp", start_ + seconds(6));
  EXPECT_TRUE(stored().empty());

  for (int i = 0; i < 33; ++i) receipts_.record("fp-" + std::to_string(i), "n", start_ + seconds(10));
  entries = stored();
  ASSERT_EQ(entries.size(), 32u);
  EXPECT_EQ(entries.front().fingerprint, "fp-1");
  EXPECT_EQ(entries.back().fingerprint, "fp-32");
}

TEST_F(XCallbackReceiptsTest, UndecodableValueStaysUntilAListReplacesIt) {
  database_.pool()->write(
      [](Database& db) { db.execute("INSERT INTO setting (key, value) VALUES ('xcallback.receipts', '{broken')"); });
  receipts_.settle("fp", start_);
  XCallbackReceipts::prune(database_, start_);
  EXPECT_EQ(receipts_.noteID("fp", start_), std::nullopt);
  EXPECT_EQ(storedText(), "{broken");
  receipts_.record("fp", "note-1", start_);
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(XCallbackReceiptsTest, PruneDropsReceiptsFromTheFutureAndThePast) {
  receipts_.record("future", "n", start_ + seconds(100));
  receipts_.record("old", "n", start_ - seconds(3600));
  receipts_.record("live", "n", start_ - seconds(10));
  XCallbackReceipts::prune(database_, start_);
  std::vector<XCallbackReceipts::Entry> entries = stored();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].fingerprint, "live");
}

TEST_F(XCallbackReceiptsTest, DatabaseFailuresAreLoggedAndSwallowed) {
  std::vector<std::string> messages;
  std::mutex mutex;
  log::setSink([&](log::Level, std::string_view category, std::string_view message) {
    std::lock_guard lock(mutex);
    if (category == "xcallback") messages.emplace_back(message);
  });
  database_.pool()->write([](Database& db) { db.execute("DROP TABLE setting"); });
  receipts_.record("fp", "n", start_);
  EXPECT_EQ(receipts_.noteID("fp", start_), std::nullopt);
  XCallbackReceipts::prune(database_, start_);
  log::setSink(nullptr);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].rfind("x-callback receipts not saved: ", 0), 0u);
  EXPECT_EQ(messages[2].rfind("x-callback receipts not pruned: ", 0), 0u);
}

TEST(XCallbackReceiptsOpenTest, OpeningTheLibraryPrunes) {
  testing::TemporaryDirectory folder;
  {
    AppDatabase database(folder / "Quendrel.sqlite");
    XCallbackReceipts(database).record("old", "n", std::chrono::system_clock::now() - seconds(7200));
    XCallbackReceipts(database).record("new", "n", std::chrono::system_clock::now() - seconds(5));
  }
  XCallbackReceipts::registerPruningOnOpen();
  AppDatabase reopened(folder / "Quendrel.sqlite");
  std::optional<std::string> text = reopened.pool()->read([](Database& db) {
    return db.fetchValue<std::string>("SELECT value FROM setting WHERE key = 'xcallback.receipts'");
  });
  ASSERT_TRUE(text.has_value());
  std::vector<XCallbackReceipts::Entry> entries = XCallbackReceipts::decodeList(*text);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].fingerprint, "new");
}

}  // namespace
}  // namespace ravo
