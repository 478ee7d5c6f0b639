#include <gtest/gtest.h>

#include <map>

#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Journal/EditJournal.h"
#include "RavoNotesCore/LockedNotes/NotePrivacy.h"
#include "RavoNotesCore/Recovery/JournalFixtures.h"
#include "RavoNotesCore/Recovery/JournalRecoveryCoordinator.h"
#include "RavoNotesCore/Recovery/MissingJournalRecovery.h"
#include "RavoNotesCore/Recovery/RecoveryMarkers.h"
#include "RavoNotesCore/Store/StoreFixture.h"
#include "RavoNotesCore/Support/FileOperationError.h"
#include "TestSupport/FaultInjectingFileSystem.h"
#include "TestSupport/MemoryFileSystem.h"

namespace ravo {
namespace {

using namespace MissingJournalRecovery;
using testing::FaultInjectingFileSystem;
using testing::MemoryFileSystem;

const std::string gone = "9f0e8d7c-0000-4000-8000-00000000000a";
const std::string goneToo = "9f0e8d7c-0000-4000-8000-00000000000b";

// A library whose journal folder lies in memory (the database is on disk).
class MissingJournalTest : public testing::StoreTest {
 protected:
  MissingJournalTest() : journal_(paths_.journal()) {
    clearDigestCache();
    disk_.makeFolders(journal_);
    disk_.syncEverything();
  }

  void put(const std::string& name, const std::string& bytes) {
    testing::put(disk_, journal_ / name, bytes);
    disk_.syncEverything();
  }

  // A missing note's pair: "base" with " one" and " two" appended.
  void putPair(const std::string& id, const std::string& suffix = "") {
    put(id + ".base" + suffix, testing::plainBase("base"));
    put(id + ".jsonl" + suffix, testing::plainJournal("base", {" one", " two"}));
  }

  void forgetEveryNote() {
    store_.write([&](Database& db) {
      db.execute("DELETE FROM note");
      db.execute("DELETE FROM setting");
    });
  }

  // Notes holding exactly `text`, not deleted.
  std::int64_t notesWithText(const std::string& text) {
    return scalar<std::int64_t>("SELECT COUNT(*) FROM note WHERE text=? AND deletedAt IS NULL", {text});
  }

  std::filesystem::path journal_;
  MemoryFileSystem disk_;
};

TEST_F(MissingJournalTest, APairIsRecoveredOnceAndRetiredWhileUnchanged) {
  putPair(gone);
  put("other.jsonl", "");
  EXPECT_EQ(candidates(journal_, disk_), (std::vector<Candidate>{{gone, ""}}));

  const RecoveredJournal first = recover(gone, journal_, "", store_, nullptr, std::nullopt, disk_);
  EXPECT_TRUE(first.created);
  EXPECT_EQ(first.note.text, "base one two");
  const RecoveredJournal again = recover(gone, journal_, "", store_, nullptr, std::nullopt, disk_);
  EXPECT_FALSE(again.created);
  EXPECT_EQ(again.note.id, first.note.id);
  clearDigestCache();
  EXPECT_EQ(recover(gone, journal_, "", store_, nullptr, std::nullopt, disk_).note.id, first.note.id)
      << "the recorded state finds the note without the cache too";
  EXPECT_EQ(notesWithText("base one two"), 1);

  // A line added after recovery keeps the pair.
  auto file = disk_.open(journal_ / (gone + ".jsonl"), FileSystem::OpenMode::writeExisting);
  file->seek(disk_.status(journal_ / (gone + ".jsonl"))->size);
  file->write(JournalRecords::entryJSON(testing::appending(12, "!")) + "\n");
  file->close();
  EXPECT_THROW(removeLeftover(first.retirement, nullptr, disk_), RetirementError);
  EXPECT_TRUE(disk_.exists(journal_ / (gone + ".jsonl")));
  EXPECT_FALSE(disk_.exists(journal_ / RecoveryMarkers::retirementName(gone, ""))) << "refused before the marker";

  const RecoveredJournal grown = recover(gone, journal_, "", store_, nullptr, std::nullopt, disk_);
  EXPECT_EQ(grown.note.text, "base one two!");
  removeLeftover(grown.retirement, nullptr, disk_);
  EXPECT_EQ(disk_.list(journal_), std::vector<std::string>{"other.jsonl"});
}

TEST_F(MissingJournalTest, RecoveryRefusals) {
  const Note existing = make("here");
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::string id;
    std::optional<FileOperationError::Kind> expected;
  };
  const Case cases[] = {
      {"the note exists",
       {{existing.id + ".jsonl", testing::plainJournal("base", {"!"})},
        {existing.id + ".base", testing::plainBase("base")}},
       existing.id,
       FileOperationError::Kind::readCorruptFile},
      {"the only line is torn",
       {{gone + ".jsonl", "{\"v\":1"}, {gone + ".base", testing::plainBase("base")}},
       gone,
       FileOperationError::Kind::readCorruptFile},
      {"two journals",
       {{gone + ".jsonl", testing::plainJournal("base", {"!"})},
        {gone + ".jsonl.unreplayed", testing::plainJournal("base", {"?"})},
        {gone + ".base", testing::plainBase("base")}},
       gone,
       FileOperationError::Kind::readCorruptFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    disk_.removeAll(journal_);
    disk_.makeFolders(journal_);
    for (const auto& [name, bytes] : c.files) put(name, bytes);
    EXPECT_EQ(testing::kindThrown<FileOperationError>(
                  [&] { (void)recover(c.id, journal_, "", store_, nullptr, std::nullopt, disk_); }),
              c.expected);
  }
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note"), 1) << "nothing was written";
}

TEST_F(MissingJournalTest, LaunchFinishesEveryRetirementStateAMarkerCanBeIn) {
  struct Case {
    const char* what;
    bool journalChanged = false;
    bool recoveryNoteDeleted = false;
    bool journalEmptied = false;
    bool filesGone = false;
    std::vector<std::string> expectedFiles;
    bool throws = false;
  };
  const std::string j = gone + ".jsonl", b = gone + ".base", m = RecoveryMarkers::retirementName(gone, "");
  const Case cases[] = {
      {"unchanged pair and note", false, false, false, false, {}},
      {"journal edited after the marker", true, false, false, false, {b, j}},
      {"note gone, journal holds entries", false, true, false, false, {b, j}},
      {"note gone, journal emptied", false, true, true, false, {j}},
      {"no files, note present", false, false, false, true, {}},
      {"no files, note gone", false, true, false, true, {m}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forgetEveryNote();
    disk_.removeAll(journal_);
    disk_.makeFolders(journal_);
    clearDigestCache();
    putPair(gone);
    const RecoveredJournal recovered = recover(gone, journal_, "", store_, nullptr, std::nullopt, disk_);
    // The marker a removal writes before it deletes anything.
    const Retirement& r = recovered.retirement;
    Marker marker{gone, "", r.recoveryId, {}, {}, false};
    {
      // Same digests removeLeftover would write: stop it right after the marker.
      FaultInjectingFileSystem faulty(disk_);
      faulty.failOn(FileSystem::Operation::unlink, 1);
      EXPECT_ANY_THROW(removeLeftover(r, nullptr, faulty));
      marker = decodeMarker(disk_.readFile(journal_ / m));
    }
    if (c.journalChanged)
      put(j, disk_.readFile(journal_ / j) + JournalRecords::entryJSON(testing::appending(12, "!")) + "\n");
    if (c.journalEmptied) put(j, "");
    if (c.filesGone) {
      disk_.unlink(journal_ / j);
      disk_.unlink(journal_ / b);
    }
    if (c.recoveryNoteDeleted) store_.write([&](Database& db) { NoteStore::deleteNoteRows(db, {r.recoveryId}); });
    if (c.throws) {
      EXPECT_THROW((void)finishRetirements(journal_, store_, nullptr, {}, disk_), RetirementError);
    } else {
      EXPECT_NO_THROW((void)finishRetirements(journal_, store_, nullptr, {}, disk_));
    }
    EXPECT_EQ(disk_.list(journal_), c.expectedFiles);
    EXPECT_EQ(notesWithText("base"), c.recoveryNoteDeleted && c.journalEmptied ? 1 : 0)
        << "the base was stored again when its note was gone";
  }

  // A marker of an excluded note is left alone and reported.
  disk_.removeAll(journal_);
  disk_.makeFolders(journal_);
  putPair(goneToo);
  const RecoveredJournal open = recover(goneToo, journal_, "", store_, nullptr, std::nullopt, disk_);
  FaultInjectingFileSystem faulty(disk_);
  faulty.failOn(FileSystem::Operation::unlink, 1);
  EXPECT_ANY_THROW(removeLeftover(open.retirement, nullptr, faulty));
  EXPECT_EQ(finishRetirements(journal_, store_, nullptr, {goneToo}, disk_), std::set<std::string>{goneToo});
  EXPECT_EQ(disk_.list(journal_).size(), 3u);
}

TEST_F(MissingJournalTest, ALoneBaseBecomesANoteAndItsEmptySetAsideJournalsGo) {
  put(gone + ".base.unreplayed.2", testing::plainBase("kept text"));
  put(gone + ".jsonl.unreplayed.2", "");
  put(gone + ".jsonl", "");
  EXPECT_NO_THROW((void)finishRetirements(journal_, store_, nullptr, {}, disk_));
  EXPECT_EQ(disk_.list(journal_), std::vector<std::string>{gone + ".jsonl"});
  EXPECT_EQ(notesWithText("kept text"), 1);
}

TEST_F(MissingJournalTest, WithTheNotesKeyRecoveredNotesAreLockedAndSealedPairsOpen) {
  const std::shared_ptr<LockedNoteAccess> access = NotePrivacy(store_).setPassword("password", std::nullopt);
  putPair(gone);
  EXPECT_EQ(testing::kindThrown<JournalProtectionError>(
                [&] { (void)recover(gone, journal_, "", store_, nullptr, std::nullopt, disk_); }),
            JournalProtectionError::Kind::keyRequired)
      << "no plain recovery note in a library with a notes password";

  const RecoveredJournal plainPair = recover(gone, journal_, "", store_, access.get(), std::nullopt, disk_);
  EXPECT_TRUE(plainPair.note.isLocked);
  EXPECT_EQ(plainPair.note.text, "base one two");
  EXPECT_TRUE(plainPair.retirement.isProtected);
  EXPECT_THROW(removeLeftover(plainPair.retirement, nullptr, disk_), JournalProtectionError);
  {
    // The password changed since the notes were unlocked: this access may
    // remove nothing any more.
    NotePrivacy(store_).changePassword("password", "another", std::nullopt);
    EXPECT_EQ(testing::kindThrown<NotePrivacyError>([&] { removeLeftover(plainPair.retirement, access.get(), disk_); }),
              NotePrivacyError::Kind::accessRevoked);
    EXPECT_TRUE(disk_.exists(journal_ / (gone + ".jsonl")));
    access->acceptPasswordRewrap("another");
  }
  removeLeftover(plainPair.retirement, access.get(), disk_);

  const std::optional<testing::SealedPair> sealed =
      testing::sealedPair(goneToo, access->journalKey(), "secret", {" kept"});
  ASSERT_TRUE(sealed);
  put(goneToo + ".base", sealed->base);
  put(goneToo + ".jsonl", sealed->journal);
  const RecoveredJournal sealedPair = recover(goneToo, journal_, "", store_, access.get(), std::nullopt, disk_);
  EXPECT_EQ(sealedPair.note.text, "secret kept");
  EXPECT_EQ(recover(goneToo, journal_, "", store_, access.get(), std::nullopt, disk_).note.id, sealedPair.note.id);
  removeLeftover(sealedPair.retirement, access.get(), disk_);
  EXPECT_TRUE(disk_.list(journal_).empty());
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note WHERE text LIKE '%secret%'"), 0) << "nothing in the clear";
}

// Power loss at every file-system call of a launch (finishing retirements,
// recovering pairs and lone bases) followed by the retirement of every
// recovered pair, then a second launch on what the disk kept: every text is
// in exactly one note and every journal file is gone.
TEST_F(MissingJournalTest, PowerLossAtEveryCallThenRelaunchLosesNoTextAndMakesNoDuplicate) {
  const std::string lone = "9f0e8d7c-0000-4000-8000-00000000000c";
  auto launch = [&](FileSystem& fs) {
    const JournalRecoveryCoordinator::Report report = JournalRecoveryCoordinator::recover(store_, nullptr, {}, fs);
    for (const JournalRecoveryCoordinator::Single& single : report.singles) {
      removeLeftover(single.retirement, nullptr, fs);
    }
    return report;
  };
  std::uint64_t crashPoints = 0;
  for (std::uint64_t calls = 0;; ++calls) {
    SCOPED_TRACE("power lost after call " + std::to_string(calls));
    forgetEveryNote();
    clearDigestCache();
    disk_.removeAll(journal_);
    disk_.makeFolders(journal_);
    putPair(gone);
    putPair(goneToo, ".unreplayed");
    put(lone + ".base", testing::plainBase("lone text"));
    put(lone + ".jsonl", "");

    FaultInjectingFileSystem faulty(disk_);
    faulty.crashAfter(calls);
    bool finished = false;
    try {
      (void)launch(faulty);
      finished = !faulty.crashed();
    } catch (const std::exception&) {
    }
    disk_.simulatePowerLoss();
    if (finished) {
      EXPECT_EQ(disk_.list(journal_), std::vector<std::string>{lone + ".jsonl"});
      break;
    }
    ++crashPoints;
    clearDigestCache();  // a new process
    const JournalRecoveryCoordinator::Report report = launch(disk_);
    EXPECT_TRUE(report.failedSourceIDs.empty());
    EXPECT_EQ(notesWithText("base one two"), 2);
    EXPECT_EQ(notesWithText("lone text"), 1);
    EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note"), 3) << "no duplicate";
    EXPECT_EQ(disk_.list(journal_), std::vector<std::string>{lone + ".jsonl"});
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(crashPoints, 30u);
  std::cout << "[ crash points ] missing-journal recovery and retirement: " << crashPoints << "\n";
}

}  // namespace
}  // namespace ravo
