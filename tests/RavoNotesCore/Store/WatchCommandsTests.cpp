// Watch commands: each applied at most once, answered from its receipt when
// it comes again, refused on its merits, and bound to the library's epoch.
#include <gtest/gtest.h>

#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Store/WatchCommands.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "StoreFixture.h"

namespace ravo {
namespace {

using testing::dateAt;
using Kind = WatchNoteResult::Kind;
using Refusal = WatchNoteRefusal;

constexpr std::int64_t start = 1'700'000'000'000;

class WatchCommandsTest : public testing::StoreTest {
 protected:
  WatchCommandsTest() : epoch(WatchCommands::epoch(store_)) {}

  WatchNoteCommand command(WatchNoteCommand::Action action, std::int64_t createdAt = start - 60'000) {
    return {WatchUUID::random(), epoch, dateAt(createdAt), std::move(action)};
  }
  WatchNoteResult apply(const WatchNoteCommand& command, std::int64_t now = start) {
    return WatchCommands::apply(store_, command, dateAt(now));
  }
  std::int64_t receipts() { return scalar<std::int64_t>("SELECT COUNT(*) FROM watch_command_receipt"); }
  std::optional<std::string> clock() {
    return database_.pool()->read([&](Database& db) {
      return db.fetchValue<std::string>("SELECT value FROM setting WHERE key='watch.commandClock'");
    });
  }
  void setSetting(const std::string& key, const std::string& json) {
    database_.pool()->write([&](Database& db) {
      db.execute("INSERT OR REPLACE INTO setting(key,value) VALUES(?,?)", {key, json});
    });
  }
  static WatchNoteResult refused(Refusal refusal) { return WatchNoteResult::refused(refusal); }

  WatchUUID epoch;
};

TEST_F(WatchCommandsTest, LibraryIdAndEpochAreMadeOnce) {
  const std::string id = WatchCommands::libraryID(store_);
  EXPECT_EQ(id.size(), 64u);
  EXPECT_EQ(WatchCommands::libraryID(store_), id);
  EXPECT_EQ(WatchCommands::epoch(store_), epoch);
  const WatchUUID rotated = WatchCommands::rotateEpoch(store_);
  EXPECT_NE(rotated, epoch);
  EXPECT_EQ(WatchCommands::epoch(store_), rotated);

  for (const std::string& stored :
       std::vector<std::string>{"\"" + std::string(64, 'A') + "\"", "\"" + std::string(63, 'a') + "\"", "7"}) {
    SCOPED_TRACE(stored);
    setSetting("watch.libraryID", stored);
    EXPECT_THROW((void)WatchCommands::libraryID(store_), WatchNoteError);
  }
  setSetting("watch.epoch", "12");
  EXPECT_THROW((void)WatchCommands::epoch(store_), WatchNoteError);
}

TEST_F(WatchCommandsTest, ARepeatedCommandIsAnsweredFromItsReceipt) {
  const WatchNoteCommand create = command(WatchNoteCommand::Create{"Buy milk\r\nand bread"});
  const WatchNoteResult first = apply(create);
  ASSERT_EQ(first.kind, Kind::applied);
  EXPECT_EQ(first.revision, 1);
  const auto note = store_.note(first.noteID);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->text, "Buy milk\nand bread");
  EXPECT_EQ(scalar<std::string>("SELECT captureSource FROM note WHERE id = ?", {first.noteID}), "voice");
  EXPECT_EQ(receipts(), 1);
  const auto clockAfterFirst = clock();

  // Sent again later, with another text: the receipt answers, nothing changes.
  WatchNoteCommand again = create;
  again.action = WatchNoteCommand::Create{"something else"};
  EXPECT_EQ(apply(again, start + 60'000), first);
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note"), 1);
  EXPECT_EQ(clock(), clockAfterFirst);

  // The same id with another time is another request.
  again.createdAt = dateAt(start - 59'000);
  EXPECT_EQ(apply(again), refused(Refusal::invalidCommand));

  // A repeated append answers where its note lies now, with the receipt's revision.
  const WatchNoteCommand append = command(WatchNoteCommand::Append{first.noteID, 1, "eggs"});
  EXPECT_EQ(apply(append), WatchNoteResult::applied(first.noteID, 2));
  store_.trash({first.noteID}, dateAt(start));
  EXPECT_EQ(apply(append), WatchNoteResult::applied(first.noteID, 2, Kind::appliedTrashed));
  store_.deletePermanently({first.noteID});
  EXPECT_EQ(apply(append), refused(Refusal::missingTarget));
}

TEST_F(WatchCommandsTest, EpochRules) {
  const WatchNoteCommand create = command(WatchNoteCommand::Create{"a"});
  const WatchNoteResult created = apply(create);
  const WatchNoteCommand append = command(WatchNoteCommand::Append{created.noteID, 1, "b"});
  ASSERT_EQ(apply(append).kind, Kind::applied);
  const std::int64_t before = receipts();

  WatchNoteCommand foreign = command(WatchNoteCommand::Create{"c"});
  foreign.epoch = WatchUUID::random();
  EXPECT_EQ(apply(foreign), refused(Refusal::epochMismatch));
  EXPECT_EQ(receipts(), before);

  (void)WatchCommands::rotateEpoch(store_);
  EXPECT_EQ(apply(create), created);
  EXPECT_EQ(apply(append), refused(Refusal::epochMismatch));
}

TEST_F(WatchCommandsTest, TheFirstCommandOfALibraryMakesItsEpoch) {
  database_.pool()->write([](Database& db) { db.execute("DELETE FROM setting WHERE key='watch.epoch'"); });
  EXPECT_EQ(apply(command(WatchNoteCommand::Create{"a"})), refused(Refusal::epochMismatch));
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM setting WHERE key='watch.epoch'"), 1);
}

TEST_F(WatchCommandsTest, TimeLimits) {
  EXPECT_EQ(apply(command(WatchNoteCommand::Create{"a"}, start + 5'000)).kind, Kind::applied);
  EXPECT_THROW((void)apply(command(WatchNoteCommand::Create{"a"}, start + 5'001)), WatchNoteError);
  EXPECT_EQ(apply(command(WatchNoteCommand::Create{"a"}, start - 604'800'000)).kind, Kind::applied);
  const auto old = command(WatchNoteCommand::Create{"a"}, start + 1 - 604'800'000 - 2);
  EXPECT_EQ(apply(old, start + 1), refused(Refusal::expired));
  const std::int64_t notes = scalar<std::int64_t>("SELECT COUNT(*) FROM note");

  // The clock never goes back: with "now" an hour earlier, age still counts
  // from the stored clock, while the future check counts from now.
  const auto stored = clock();
  EXPECT_EQ(apply(command(WatchNoteCommand::Create{"a"}, start - 604'800'000), start - 3'600'000),
            refused(Refusal::expired));
  EXPECT_EQ(clock(), stored);
  EXPECT_THROW((void)apply(command(WatchNoteCommand::Create{"a"}, start), start - 3'600'000), WatchNoteError);
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note"), notes);
}

TEST_F(WatchCommandsTest, TheApplicationLockRefusesForGood) {
  setSetting("appLockEnabled", "true");
  const WatchNoteCommand create = command(WatchNoteCommand::Create{"a"});
  EXPECT_EQ(apply(create), refused(Refusal::privacy));
  setSetting("appLockEnabled", "false");
  EXPECT_EQ(apply(create), refused(Refusal::privacy));
  EXPECT_EQ(apply(command(WatchNoteCommand::Create{"a"})).kind, Kind::applied);
  setSetting("mobile.appLock", "\"yes\"");
  EXPECT_EQ(apply(command(WatchNoteCommand::Create{"a"})), refused(Refusal::privacy));
}

TEST_F(WatchCommandsTest, ReceiptCapacity) {
  database_.pool()->write([&](Database& db) {
    for (int i = 0; i < 4096; ++i) {
      db.execute("INSERT INTO watch_command_receipt VALUES (?, ?, '{}', x'7b7d', ?)",
                 {epoch.text(), std::to_string(i), formatDatabaseDate(dateAt(start - 1000))});
    }
  });
  EXPECT_THROW((void)apply(command(WatchNoteCommand::Create{"a"})), WatchNoteError);
  EXPECT_EQ(receipts(), 4096);
  EXPECT_EQ(clock(), std::nullopt);
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note"), 0);
}

TEST_F(WatchCommandsTest, CreateAndAppendRefusals) {
  const Note one = make("one");
  const Note ending = make("one\n");
  const Note archived = make("x");
  store_.archive({archived.id}, dateAt(start));
  const Note locked = make("x");
  const Note readOnly = make("x");
  database_.pool()->write([&](Database& db) {
    db.execute("UPDATE note SET isLocked = 1 WHERE id = ?", {locked.id});
    db.execute("UPDATE note SET isReadOnly = 1 WHERE id = ?", {readOnly.id});
  });
  using Append = WatchNoteCommand::Append;
  const std::vector<std::pair<WatchNoteCommand::Action, WatchNoteResult>> cases = {
      {WatchNoteCommand::Create{" \n\t\u2028"}, refused(Refusal::invalidCommand)},
      {WatchNoteCommand::Create{std::string("a\0b", 3)}, refused(Refusal::invalidCommand)},
      {WatchNoteCommand::Create{std::string(16'385, 'a')}, refused(Refusal::invalidCommand)},
      {Append{archived.id, 1, "x"}, refused(Refusal::missingTarget)},
      {Append{"nope", 1, "x"}, refused(Refusal::missingTarget)},
      {Append{locked.id, 1, "x"}, refused(Refusal::privacy)},
      {Append{readOnly.id, 1, "x"}, refused(Refusal::readOnly)},
      {Append{one.id, 0, "x"}, refused(Refusal::staleTarget)},
      {Append{one.id, -1, "x"}, refused(Refusal::invalidCommand)},
      {Append{"", 1, "x"}, refused(Refusal::invalidCommand)},
      {Append{one.id, 1, " "}, refused(Refusal::invalidCommand)},
      {Append{one.id, 1, std::string(1'048'576 - 4, 'a')}, refused(Refusal::invalidCommand)},
      {Append{one.id, 1, "two"}, WatchNoteResult::applied(one.id, 2)},
      {Append{ending.id, 1, "two"}, WatchNoteResult::applied(ending.id, 2)},
  };
  for (const auto& [action, expected] : cases) {
    SCOPED_TRACE(rawValue(expected.refusal));
    EXPECT_EQ(apply(command(action)), expected);
  }
  EXPECT_EQ(store_.note(one.id)->text, "one\ntwo");
  EXPECT_EQ(store_.note(ending.id)->text, "one\n\ntwo");
  const WatchNoteResult exact = apply(command(WatchNoteCommand::Create{std::string(16'384, 'a')}));
  EXPECT_EQ(exact.kind, Kind::applied);
}

TEST_F(WatchCommandsTest, SettingTaskBoxes) {
  const std::string text = "Tasks\n- [X] done\n- [ ] open [ ] not a box\n1. [ ] ordered\n\xF0\x9F\x98\x80 [ ]";
  const std::string sha = WatchNoteCommand::fingerprint(text);
  struct Case {
    std::string name;
    std::int64_t offset;
    std::string marker;
    bool checked;
    std::optional<std::string> written;  // none: refused as stale
    std::string sha;
  };
  const std::vector<Case> cases = {
      {"uncheck", 8, "[X]", false, "Tasks\n- [ ] done\n- [ ] open [ ] not a box\n1. [ ] ordered\n\xF0\x9F\x98\x80 [ ]",
       sha},
      {"check", 19, "[ ]", true, "Tasks\n- [X] done\n- [x] open [ ] not a box\n1. [ ] ordered\n\xF0\x9F\x98\x80 [ ]",
       sha},
      {"already unchecked", 19, "[ ]", false, text, sha},
      {"marker case", 8, "[x]", false, std::nullopt, sha},
      {"not the task box", 28, "[ ]", true, std::nullopt, sha},
      {"ordered item", 45, "[ ]", true, std::nullopt, sha},
      {"inside a surrogate pair", 58, "[ ]", true, std::nullopt, sha},
      {"upper-case digest", 19, "[ ]", true, std::nullopt, unicode::uppercased(sha)},
      {"past the end", 61, "[ ]", true, std::nullopt, sha},
      {"negative", -1, "[ ]", true, std::nullopt, sha},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const Note note = make(text);
    const WatchNoteResult result =
        apply(command(WatchNoteCommand::SetTask{note.id, note.revision, row.sha, row.offset, row.marker, row.checked}));
    if (!row.written) {
      EXPECT_EQ(result, refused(Refusal::staleTarget));
      continue;
    }
    const std::int64_t revision = *row.written == text ? note.revision : note.revision + 1;
    EXPECT_EQ(result, WatchNoteResult::applied(note.id, revision));
    EXPECT_EQ(store_.note(note.id)->text, *row.written);
  }
}

}  // namespace
}  // namespace ravo
