#include <gtest/gtest.h>

#include <map>

#include "RavoNotesCore/Backup/BackupError.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Recovery/JournalFixtures.h"
#include "RavoNotesCore/Recovery/MissingJournalRecovery.h"
#include "RavoNotesCore/Recovery/RecoveryMarkers.h"
#include "RavoNotesCore/Session/NoteSession.h"
#include "RavoNotesCore/Session/NoteSessionStore.h"
#include "RavoNotesCore/Store/StoreFixture.h"
#include "RavoNotesCore/Support/Base64.h"
#include "RavoNotesCore/Support/FileOperationError.h"
#include "RavoNotesCore/Text/DecodingError.h"
#include "TestSupport/FakeClock.h"
#include "TestSupport/FaultInjectingFileSystem.h"
#include "TestSupport/ManualDebounceScheduler.h"
#include "TestSupport/MemoryFileSystem.h"

namespace ravo {
namespace {

using namespace MissingJournalRecovery;
using testing::FaultInjectingFileSystem;
using testing::MemoryFileSystem;

const std::string gone = "9f0e8d7c-0000-4000-8000-00000000000a";
const std::string goneToo = "9f0e8d7c-0000-4000-8000-00000000000b";

// Records in the sealed form (never opened here).
std::string sealedRecord(std::string_view prefix, std::size_t bytes = 40, std::uint8_t fill = 1) {
  return std::string(prefix) + base64::encode(std::vector<std::uint8_t>(bytes, fill));
}
const std::string sealedBase = sealedRecord("QJB1:");
const std::string sealedJournal = sealedRecord("QJE1:") + "\n" + sealedRecord("QJE1:", 50, 2) + "\n";

class DiscardTest : public testing::StoreTest {
 protected:
  DiscardTest() : journal_(paths_.journal()) { reset(); }

  void reset() {
    store_.write([&](Database& db) {
      db.execute("DELETE FROM note");
      db.execute("DELETE FROM setting");
    });
    disk_.removeAll(journal_);
    disk_.makeFolders(journal_);
    disk_.syncEverything();
  }

  void put(const std::string& name, const std::string& bytes) {
    testing::put(disk_, journal_ / name, bytes);
    disk_.syncEverything();
  }

  void putSealedPair(const std::string& id, const std::string& suffix = "") {
    put(id + ".jsonl" + suffix, sealedJournal);
    put(id + ".base" + suffix, sealedBase);
  }

  std::vector<std::string> files() { return disk_.list(journal_); }

  std::filesystem::path journal_;
  MemoryFileSystem disk_;
};

TEST_F(DiscardTest, TheSealedFormIsJudgedByFormAlone) {
  struct Case {
    const char* what;
    const char* prefix;
    std::string content;
    bool expected;
  };
  const std::string payload = base64::encode(std::vector<std::uint8_t>(28, 9));
  const Case cases[] = {
      {"sealed journal lines", "QJE1:", sealedJournal, true},
      {"no final line feed", "QJE1:", sealedJournal.substr(0, sealedJournal.size() - 1), false},
      {"an empty line", "QJE1:", sealedRecord("QJE1:") + "\n\n", false},
      {"only a line feed", "QJE1:", "\n", false},
      {"one plain line among sealed ones", "QJE1:", sealedRecord("QJE1:") + "\n{\"v\":1}\n", false},
      {"a sealed base", "QJB1:", sealedBase, true},
      {"a base with a line feed", "QJB1:", sealedBase + "\n", false},
      {"exactly 28 bytes", "QJB1:", "QJB1:" + payload, true},
      {"27 bytes", "QJB1:", sealedRecord("QJB1:", 27), false},
      {"Base64 not as the encoder writes it", "QJB1:", "QJB1:" + payload.substr(0, payload.size() - 4) + "CR==", false},
      {"a plain base", "QJB1:", testing::plainBase("text"), false},
      {"empty", "QJB1:", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("file", c.content);
    EXPECT_EQ(isProtectedFile(disk_, journal_ / "file", c.prefix), c.expected);
  }
  EXPECT_EQ(
      testing::kindThrown<FileOperationError>([&] { (void)isProtectedFile(disk_, journal_ / "missing", "QJB1:"); }),
      FileOperationError::Kind::readNoSuchFile);
}

TEST_F(DiscardTest, OnlyAWhollySealedCandidateOfAMissingNoteIsPreparedForAReset) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    bool forVaultReset = true;
    bool noteExists = false;
  };
  const Case cases[] = {
      {"not for a reset", {{".jsonl", sealedJournal}, {".base", sealedBase}}, false},
      {"a plain base beside a sealed journal", {{".jsonl", sealedJournal}, {".base", testing::plainBase("t")}}},
      {"the note exists", {{".jsonl", sealedJournal}, {".base", sealedBase}}, true, true},
      {"no candidate: two journals",
       {{".jsonl", sealedJournal}, {".jsonl.unreplayed", sealedJournal}, {".base", sealedBase}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    for (const auto& [suffix, bytes] : c.files) put(gone + suffix, bytes);
    if (c.noteExists) {
      store_.write([&](Database& db) { (void)NoteStore::insertNote(db, gone, "here", testing::dateAt(0), {}); });
    }
    EXPECT_THROW((void)prepareDiscard(gone, "", store_, c.forVaultReset, disk_), RetirementError);
  }

  reset();
  putSealedPair(gone);
  disk_.clearLog();
  const DiscardToken first = prepareDiscard(gone, "", store_, true, disk_);
  EXPECT_EQ(prepareDiscard(gone, "", store_, true, disk_).marker, first.marker);
  for (const MemoryFileSystem::Access& access : disk_.log()) {
    EXPECT_NE(access.operation, FileSystem::Operation::rename) << "nothing written";
    EXPECT_NE(access.operation, FileSystem::Operation::unlink);
  }
  EXPECT_FALSE(first.marker.recoveryID);
}

TEST_F(DiscardTest, APlanIsCheckedAgainAndCarriedOutPairByPair) {
  putSealedPair(gone);
  putSealedPair(goneToo, ".unreplayed.2");
  const ResetDiscardPlan plan = prepareResetDiscard(store_, disk_);
  ASSERT_EQ(plan.items.size(), 2u);
  EXPECT_EQ(plan.noteIDs(), (std::vector<std::string>{gone, goneToo}));
  EXPECT_EQ(plan.sessionFence.noteIDs, (std::set<std::string>{gone, goneToo}));
  EXPECT_TRUE(
      resetWarning({goneToo, gone, gone}).starts_with("2 affected notes (ids: " + gone + ", " + goneToo + ")."));

  std::vector<DiscardToken> tokens;
  for (const auto& item : plan.items) tokens.push_back(item.token);
  validateDiscardsAndInvalidate(tokens, store_, plan.sessionFence, disk_);
  disk_.clearLog();
  discardLeftoverAfterConfirmation(tokens[0], store_, disk_);
  std::vector<std::string> steps;
  for (const MemoryFileSystem::Access& access : disk_.log()) {
    if (access.operation == FileSystem::Operation::unlink || access.operation == FileSystem::Operation::syncFolder) {
      steps.push_back(std::string(FileSystem::operationName(access.operation)) + " " +
                      std::filesystem::path(access.path).filename().string());
    }
  }
  const std::string folder = journal_.filename().string();
  EXPECT_EQ(steps,
            (std::vector<std::string>{"syncFolder " + folder, "syncFolder " + folder, "unlink " + gone + ".jsonl",
                                      "syncFolder " + folder, "unlink " + gone + ".base", "syncFolder " + folder,
                                      "unlink " + RecoveryMarkers::discardName(gone, ""), "syncFolder " + folder}));

  // What changed since preparation stops the discard of the second pair.
  struct Change {
    const char* what;
    std::function<DiscardToken()> token;
  };
  const Change changes[] = {
      {"the journal appended to",
       [&] {
         put(goneToo + ".jsonl.unreplayed.2", sealedJournal + sealedRecord("QJE1:") + "\n");
         return tokens[1];
       }},
      {"the note came back",
       [&] {
         store_.write([&](Database& db) { (void)NoteStore::insertNote(db, goneToo, "back", testing::dateAt(0), {}); });
         return tokens[1];
       }},
      {"a token of another store object",
       [&] {
         AppDatabase other(paths_.root() / "library.sqlite");
         DiscardToken token = tokens[1];
         token.database = other.pool();
         return token;
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    store_.write([&](Database& db) { db.execute("DELETE FROM note"); });
    putSealedPair(goneToo, ".unreplayed.2");
    tokens[1] = prepareDiscard(goneToo, ".unreplayed.2", store_, true, disk_);
    const DiscardToken token = change.token();
    const std::vector<std::string> before = files();
    EXPECT_THROW(validateDiscardsAndInvalidate({token}, store_, plan.sessionFence, disk_), RetirementError);
    EXPECT_THROW(discardLeftoverAfterConfirmation(token, store_, disk_), RetirementError);
    EXPECT_EQ(files(), before);
  }
}

TEST_F(DiscardTest, TheResetPlanRefusesContentItCannotAccountFor) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    bool existing = false;  // the note gone exists
  };
  const Case cases[] = {
      {"nothing to discard", {}},
      {"a pair of an existing note", {{gone + ".jsonl", sealedJournal}, {gone + ".base", sealedBase}}, true},
      {"another non-empty journal",
       {{gone + ".jsonl", sealedJournal}, {gone + ".base", sealedBase}, {goneToo + ".jsonl", "x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    for (const auto& [name, bytes] : c.files) put(name, bytes);
    if (c.existing) {
      store_.write([&](Database& db) { (void)NoteStore::insertNote(db, gone, "here", testing::dateAt(0), {}); });
    }
    EXPECT_EQ(testing::kindThrown<BackupError>([&] { (void)prepareResetDiscard(store_, disk_); }),
              BackupError::Kind::pendingFiles);
  }
  reset();
  put(gone + ".jsonl", sealedJournal);
  put(gone + ".base", testing::plainBase("t"));
  EXPECT_THROW((void)prepareResetDiscard(store_, disk_), RetirementError) << "a pair in plain form";
  reset();
  putSealedPair(gone);
  put(goneToo + ".jsonl", "");
  EXPECT_EQ(prepareResetDiscard(store_, disk_).items.size(), 1u) << "an empty journal is no content";
}

// A note whose row went while an editor held it loses only the editor's
// text: it is named in the plan, and validation ends its session.
TEST_F(DiscardTest, ANoteOnlyAnEditorHoldsIsNamedAndItsSessionEnded) {
  const std::string held = "9f0e8d7c-0000-4000-8000-00000000000c";
  store_.write([&](Database& db) { (void)NoteStore::insertNote(db, held, "held", testing::dateAt(0), {}); });
  NoteSession::Options options;
  testing::FakeClock clock;
  options.scheduler = std::make_shared<testing::ManualDebounceScheduler>();
  options.clock = &clock;
  options.fileSystem = &disk_;
  const auto sessionStore = std::make_shared<PlainNoteSessionStore>(store_);
  std::shared_ptr<NoteSession> session = NoteSession::open(held, sessionStore, journal_, nullptr, options);
  store_.write([&](Database& db) { NoteStore::deleteNoteRows(db, {held}); });
  putSealedPair(gone);

  const ResetDiscardPlan plan = prepareResetDiscard(store_, disk_);
  EXPECT_EQ(plan.ramOnlyNoteIDs, std::vector<std::string>{held});
  EXPECT_EQ(plan.noteIDs(), (std::vector<std::string>{gone, held}));
  EXPECT_EQ(plan.sessionFence.stamps.size(), 1u);

  validateDiscardsAndInvalidate({plan.items[0].token}, store_, plan.sessionFence, disk_);
  EXPECT_FALSE(NoteSessionRegistry::liveSessionIDs(journal_).contains(held));
  discardLeftoverAfterConfirmation(plan.items[0].token, store_, disk_);
  for (const std::string& name : files()) EXPECT_FALSE(name.starts_with(gone)) << name;

  // A session that ended after the plan was made: the fence is stale and
  // nothing is invalidated.
  reset();
  store_.write([&](Database& db) { (void)NoteStore::insertNote(db, held, "held", testing::dateAt(0), {}); });
  session = NoteSession::open(held, sessionStore, journal_, nullptr, options);
  std::shared_ptr<NoteSession> other = NoteSession::open(held, sessionStore, journal_, nullptr, options);
  store_.write([&](Database& db) { NoteStore::deleteNoteRows(db, {held}); });
  putSealedPair(gone);
  const ResetDiscardPlan stale = prepareResetDiscard(store_, disk_);
  EXPECT_EQ(stale.sessionFence.stamps.size(), 2u);
  other.reset();
  EXPECT_THROW(validateDiscardsAndInvalidate({stale.items[0].token}, store_, stale.sessionFence, disk_),
               NoteSessionFenceError);
  EXPECT_TRUE(NoteSessionRegistry::liveSessionIDs(journal_).contains(held));
}

TEST_F(DiscardTest, AMarkerStillFitsTheLibrary) {
  putSealedPair(gone);
  const DiscardMarker sound = prepareDiscard(gone, "", store_, true, disk_).marker;
  struct Case {
    const char* what;
    std::function<void(DiscardMarker&)> change;
    bool valid;
  };
  const Case cases[] = {
      {"as prepared", [](DiscardMarker&) {}, true},
      {"a slash in the id", [](DiscardMarker& m) { m.noteId = "a/b"; }, false},
      {"a suffix of another form", [](DiscardMarker& m) { m.suffix = ".unreplayed.x"; }, false},
      {"the key of another suffix", [](DiscardMarker& m) { m.stateKey = generationKey(gone, ".unreplayed"); }, false},
      {"a recovery id without generation", [](DiscardMarker& m) { m.recoveryID = "x"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiscardMarker marker = sound;
    c.change(marker);
    auto validate = [&] { database_.pool()->read([&](Database& db) { validateDiscardMarker(marker, db); }); };
    if (c.valid) {
      EXPECT_NO_THROW(validate());
    } else {
      EXPECT_THROW(validate(), RetirementError);
    }
  }
  store_.write([&](Database& db) {
    db.execute("INSERT INTO setting(key,value) VALUES(?,?)", {sound.stateKey, "not json"});
  });
  DiscardMarker recorded = sound;
  recorded.recoveryID = "r";
  recorded.generation = 0;
  EXPECT_THROW(database_.pool()->read([&](Database& db) { validateDiscardMarker(recorded, db); }), DecodingError);
  store_.write([&](Database& db) {
    db.execute("UPDATE setting SET value=? WHERE key=?",
               {R"({"generation":0,"journalHash":"a","baseHash":"b","recoveryID":"r"})", sound.stateKey});
  });
  EXPECT_THROW(database_.pool()->read([&](Database& db) { validateDiscardMarker(sound, db); }), RetirementError)
      << "a recovery was recorded since";
}

// Power loss at every file-system call of a confirmed discard, then the
// launch pass: the pair and its marker are gone, or the pair is whole and
// unannounced; never half a pair without its marker.
TEST_F(DiscardTest, PowerLossAtEveryCallThenLaunchCompletesOrLeavesThePair) {
  std::uint64_t crashPoints = 0;
  for (std::uint64_t calls = 0;; ++calls) {
    SCOPED_TRACE("power lost after call " + std::to_string(calls));
    reset();
    putSealedPair(gone);
    const DiscardToken token = prepareDiscard(gone, "", store_, true, disk_);
    FaultInjectingFileSystem faulty(disk_);
    faulty.crashAfter(calls);
    bool finished = false;
    try {
      discardLeftoverAfterConfirmation(token, store_, faulty);
      finished = !faulty.crashed();
    } catch (const std::exception&) {
    }
    disk_.simulatePowerLoss();
    if (finished) {
      EXPECT_TRUE(files().empty());
      break;
    }
    ++crashPoints;
    const std::vector<std::string> left = files();
    const bool announced = std::find(left.begin(), left.end(), RecoveryMarkers::discardName(gone, "")) != left.end();
    if (!announced) {
      EXPECT_EQ(left, (std::vector<std::string>{gone + ".base", gone + ".jsonl"})) << "whole and unannounced";
      continue;
    }
    EXPECT_NO_THROW((void)finishRetirements(journal_, store_, nullptr, {}, disk_));
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note"), 0);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(crashPoints, 5u);
  std::cout << "[ crash points ] discard of a sealed pair: " << crashPoints << "\n";

  // A marker whose name does not fit its content stays and is reported; one
  // of an excluded note is left alone.
  reset();
  putSealedPair(gone);
  putSealedPair(goneToo);
  const DiscardToken token = prepareDiscard(gone, "", store_, true, disk_);
  writeDiscardMarker(token.marker, journal_ / RecoveryMarkers::discardName(gone, ""), disk_);
  EXPECT_EQ(finishDiscards(journal_, store_, {gone}, disk_), std::set<std::string>{gone});
  EXPECT_EQ(files().size(), 5u) << "left alone";
  const std::string misnamed = RecoveryMarkers::discardName(goneToo, "");
  put(misnamed, encodeDiscardMarker(token.marker));
  EXPECT_TRUE(RecoveryMarkers::isDamagedDiscardMarker(encodeDiscardMarker(token.marker), misnamed));
  EXPECT_THROW((void)finishDiscards(journal_, store_, {}, disk_), RetirementError);
  EXPECT_EQ(files(), (std::vector<std::string>{misnamed, goneToo + ".base", goneToo + ".jsonl"}));
}

}  // namespace
}  // namespace ravo
