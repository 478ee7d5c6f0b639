#include <gtest/gtest.h>

#include <map>
#include <variant>

#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "RavoNotesCore/LockedNotes/NotePrivacy.h"
#include "RavoNotesCore/Recovery/JournalFixtures.h"
#include "RavoNotesCore/Recovery/JournalRecoveryCoordinator.h"
#include "RavoNotesCore/Recovery/JournalVariantRecovery.h"
#include "RavoNotesCore/Recovery/RecoveryMarkers.h"
#include "RavoNotesCore/Session/NoteSession.h"
#include "RavoNotesCore/Session/NoteSessionStore.h"
#include "RavoNotesCore/Store/StoreFixture.h"
#include "TestSupport/FakeClock.h"
#include "TestSupport/FaultInjectingFileSystem.h"
#include "TestSupport/ManualDebounceScheduler.h"
#include "TestSupport/MemoryFileSystem.h"

namespace ravo {
namespace {

using namespace JournalVariantRecovery;
using testing::FaultInjectingFileSystem;
using testing::MemoryFileSystem;
using FailureKind = Failure::Kind;

const std::string gone = "9f0e8d7c-0000-4000-8000-00000000000a";

const std::string baseOne = testing::plainBase("base", 1);
const std::string baseTwo = testing::plainBase("base", 2);
const std::string journalOne = testing::plainJournal("base", {" one"});
const std::string journalTwo = testing::plainJournal("base", {" two"});

std::string variantText(std::size_t i, std::size_t n, const std::string& text) {
  return "# Recovered edits, variant " + std::to_string(i) + " of " + std::to_string(n) +
         "\n\nThe original file pairing is uncertain.\n\n" + text;
}

// A library whose journal folder lies in memory (the database is on disk).
class VariantTest : public testing::StoreTest {
 protected:
  VariantTest() : journal_(paths_.journal()) { reset(); }

  void reset(const std::map<std::string, std::string>& files = {}) {
    store_.write([&](Database& db) {
      db.execute("DELETE FROM note");
      db.execute("DELETE FROM setting");
    });
    disk_.removeAll(journal_);
    disk_.makeFolders(journal_);
    for (const auto& [name, bytes] : files) put(name, bytes);
  }

  void put(const std::string& name, const std::string& bytes) {
    testing::put(disk_, journal_ / name, bytes);
    disk_.syncEverything();
  }

  // A note whose id is `id`, so its journal files can be named beforehand.
  void makeNoteWithId(const std::string& id) {
    store_.write([&](Database& db) { (void)NoteStore::insertNote(db, id, "the note", testing::dateAt(0), {}); });
  }

  std::int64_t notes() { return scalar<std::int64_t>("SELECT COUNT(*) FROM note"); }
  std::vector<std::string> files() { return disk_.list(journal_); }

  std::filesystem::path journal_;
  MemoryFileSystem disk_;
};

// Every file name of a pairing case is the note id followed by the key.
TEST_F(VariantTest, PairingsOfAFolder) {
  enum class Mode { plain, movedAside };
  struct Case {
    const char* what;
    Mode mode;
    std::map<std::string, std::string> files;
    std::variant<std::vector<std::string>, FailureKind> expected;
  };
  const testing::SealedPair sealed = testing::unopenablePair();
  const Case cases[] = {
      {"two journals on two bases, names that are no candidates ignored",
       Mode::plain,
       {{".jsonl", journalOne},
        {".jsonl.unreplayed", journalTwo},
        {".base", baseOne},
        {".base.unreplayed.3", baseTwo},
        {".jsonl.unreplayed.x", journalOne},
        {".jsonlx", journalOne}},
       std::vector<std::string>{"base one", "base one", "base two", "base two"}},
      {"a fifth pairing",
       Mode::plain,
       {{".jsonl", journalOne},
        {".jsonl.unreplayed", journalTwo},
        {".base", baseOne},
        {".base.unreplayed.1", baseTwo},
        {".base.unreplayed.2", baseTwo}},
       FailureKind::tooMany},
      {"bases alone never pair in plain mode",
       Mode::plain,
       {{".base", baseOne}, {".base.unreplayed", baseTwo}},
       FailureKind::noPairs},
      {"a broken base is skipped",
       Mode::plain,
       {{".jsonl", journalOne}, {".base", "{"}, {".base.unreplayed", baseTwo}},
       std::vector<std::string>{"base one"}},
      {"a torn journal gives nothing",
       Mode::plain,
       {{".jsonl", journalOne.substr(0, journalOne.size() - 3)}, {".base", baseOne}},
       FailureKind::noPairs},
      {"sealed files without the notes key",
       Mode::plain,
       {{".jsonl", sealed.journal}, {".base", sealed.base}, {".base.unreplayed", sealed.base}},
       FailureKind::requiresKey},
      {"set aside: the note's current files stay out",
       Mode::movedAside,
       {{".jsonl", journalOne}, {".base", baseOne}, {".jsonl.unreplayed", journalTwo}, {".base.unreplayed", baseTwo}},
       std::vector<std::string>{"base two"}},
      {"set aside: bases alone",
       Mode::movedAside,
       {{".base.unreplayed", testing::plainBase("first")}, {".base.unreplayed.1", testing::plainBase("second")}},
       std::vector<std::string>{"first", "second"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    for (const auto& [name, bytes] : c.files) put(gone + name, bytes);
    if (c.mode == Mode::movedAside) makeNoteWithId(gone);
    const std::int64_t before = notes();
    auto run = [&] {
      return c.mode == Mode::plain ? recover(gone, store_, nullptr, disk_)
                                   : recoverMovedAside(gone, store_, nullptr, disk_);
    };
    if (const auto* kind = std::get_if<FailureKind>(&c.expected)) {
      EXPECT_EQ(testing::kindThrown<Failure>([&] { (void)run(); }), *kind);
      EXPECT_EQ(notes(), before) << "nothing written";
      continue;
    }
    const auto& texts = std::get<std::vector<std::string>>(c.expected);
    const Result result = run();
    ASSERT_EQ(result.notes.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(result.notes[i].text, variantText(i + 1, texts.size(), texts[i]));
      EXPECT_EQ(result.notes[i].title,
                "Recovered edits, variant " + std::to_string(i + 1) + " of " + std::to_string(texts.size()));
    }
    EXPECT_EQ(result.retirement.marker.sourceRevision.has_value(), c.mode == Mode::movedAside);
    EXPECT_EQ(notes(), before + static_cast<std::int64_t>(texts.size()));
  }

  for (const std::string id : {"", "a/b", "a\\b", ".x"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(testing::kindThrown<Failure>([&] { (void)recover(id, store_, nullptr, disk_); }),
              FailureKind::unavailable);
  }
}

TEST_F(VariantTest, UnchangedFilesGiveTheSameNotesAndADeletedVariantANewGeneration) {
  reset({{gone + ".jsonl", journalOne}, {gone + ".jsonl.unreplayed", journalTwo}, {gone + ".base", baseOne}});
  const Result first = recover(gone, store_, nullptr, disk_);
  const Result again = recover(gone, store_, nullptr, disk_);
  EXPECT_EQ(again.retirement.marker, first.retirement.marker);
  EXPECT_EQ(notes(), 2) << "no duplicates";

  store_.write(
      [&](Database& db) { db.execute("UPDATE note SET deletedAt=1 WHERE id=?", {first.retirement.marker.ids[0]}); });
  const Result next = recover(gone, store_, nullptr, disk_);
  EXPECT_EQ(decodeState(next.retirement.marker.stateBytes).generation, 1);
  for (const std::string& id : next.retirement.marker.ids) {
    EXPECT_EQ(std::count(first.retirement.marker.ids.begin(), first.retirement.marker.ids.end(), id), 0);
  }
  EXPECT_EQ(notes(), 4) << "the earlier notes stay";

  // The note's presence decides which kind of recovery may run.
  makeNoteWithId(gone);
  EXPECT_EQ(testing::kindThrown<Failure>([&] { (void)recover(gone, store_, nullptr, disk_); }), FailureKind::changed);
  const std::string absent = "9f0e8d7c-0000-4000-8000-0000000000ff";
  put(absent + ".jsonl.unreplayed", journalOne);
  put(absent + ".base.unreplayed", baseOne);
  EXPECT_EQ(testing::kindThrown<Failure>([&] { (void)recoverMovedAside(absent, store_, nullptr, disk_); }),
            FailureKind::changed);
}

TEST_F(VariantTest, AFileRewrittenBeforeTheSaveIsRefused) {
  reset({{gone + ".jsonl", journalOne}, {gone + ".jsonl.unreplayed", journalTwo}, {gone + ".base", baseOne}});
  const NoteStore meddled = store_.guarded([&](Database&, WriteStage stage) {
    if (stage == WriteStage::begin) testing::put(disk_, journal_ / (gone + ".jsonl"), journalTwo);
  });
  EXPECT_EQ(testing::kindThrown<Failure>([&] { (void)recover(gone, meddled, nullptr, disk_); }), FailureKind::changed);
  EXPECT_EQ(notes(), 0);
}

TEST_F(VariantTest, WithANotesPasswordVariantsAreLockedAndDigestsKeyed) {
  reset({{gone + ".jsonl", journalOne}, {gone + ".jsonl.unreplayed", journalTwo}, {gone + ".base", baseOne}});
  const Result plain = recover(gone, store_, nullptr, disk_);
  const std::shared_ptr<LockedNoteAccess> access = NotePrivacy(store_).setPassword("password", std::nullopt);
  EXPECT_EQ(testing::kindThrown<Failure>([&] { (void)recover(gone, store_, nullptr, disk_); }),
            FailureKind::requiresKey);
  const std::int64_t before = notes();

  const Result locked = recover(gone, store_, access.get(), disk_);
  EXPECT_TRUE(locked.retirement.marker.isProtected);
  ASSERT_EQ(locked.notes.size(), 2u);
  EXPECT_TRUE(locked.notes[0].isLocked);
  EXPECT_EQ(locked.notes[0].text, variantText(1, 2, "base one"));
  EXPECT_NE(locked.retirement.marker.sources[0].hash, plain.retirement.marker.sources[0].hash);
  EXPECT_EQ(notes(), before + 2);
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note WHERE isLocked AND text LIKE '%base one%'"), 0)
      << "nothing in the clear";

  EXPECT_THROW(removeAfterConfirmation(locked.retirement, store_, nullptr, disk_), JournalProtectionError);
  removeAfterConfirmation(locked.retirement, store_, access.get(), disk_);
  EXPECT_TRUE(files().empty());
}

TEST_F(VariantTest, SealedFilesOpenWithTheKeyOnlyWhereTheirPairingIsCertain) {
  const std::shared_ptr<LockedNoteAccess> access = NotePrivacy(store_).setPassword("password", std::nullopt);
  const std::optional<testing::SealedPair> sealed =
      testing::sealedPair(gone, access->journalKey(), "secret", {" kept"});
  ASSERT_TRUE(sealed);
  struct Case {
    const char* what;
    bool movedAside;
    std::map<std::string, std::string> files;
    std::variant<std::string, FailureKind> expected;
  };
  const Case cases[] = {
      {"a set-aside sealed pair",
       true,
       {{".jsonl.unreplayed", sealed->journal}, {".base.unreplayed", sealed->base}},
       std::string("secret kept")},
      {"a sealed base set aside alone", true, {{".base.unreplayed", sealed->base}}, std::string("secret")},
      {"the same pair of a missing note",
       false,
       {{".jsonl", sealed->journal}, {".base", sealed->base}},
       FailureKind::sealedAmbiguous},
      {"two sealed bases",
       true,
       {{".base.unreplayed", sealed->base}, {".base.unreplayed.1", sealed->base}},
       FailureKind::sealedAmbiguous},
      {"a sealed pair under another key",
       true,
       {{".jsonl.unreplayed", testing::unopenablePair().journal}, {".base.unreplayed", testing::unopenablePair().base}},
       FailureKind::sealedAmbiguous},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    for (const auto& [suffix, bytes] : c.files) put(gone + suffix, bytes);
    if (c.movedAside) makeNoteWithId(gone);
    auto run = [&] {
      return c.movedAside ? recoverMovedAside(gone, store_, access.get(), disk_)
                          : recover(gone, store_, access.get(), disk_);
    };
    if (const auto* kind = std::get_if<FailureKind>(&c.expected)) {
      EXPECT_EQ(testing::kindThrown<Failure>([&] { (void)run(); }), *kind);
      continue;
    }
    const Result result = run();
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_EQ(result.notes[0].text, variantText(1, 1, std::get<std::string>(c.expected)));
    EXPECT_TRUE(result.notes[0].isLocked);
    EXPECT_EQ(testing::kindThrown<Failure>([&] {
                (void)(c.movedAside ? recoverMovedAside(gone, store_, nullptr, disk_)
                                    : recover(gone, store_, nullptr, disk_));
              }),
              FailureKind::requiresKey);
  }
}

TEST_F(VariantTest, ConfirmedSourcesGoJournalsFirstAndOnlyWhileUnchanged) {
  const std::string other = "9f0e8d7c-0000-4000-8000-00000000000b.jsonl";
  const std::map<std::string, std::string> scene = {{gone + ".jsonl", journalOne},
                                                    {gone + ".jsonl.unreplayed", journalTwo},
                                                    {gone + ".base", baseOne},
                                                    {gone + ".base.unreplayed", baseTwo},
                                                    {other, journalOne}};
  struct Refusal {
    const char* what;
    std::function<void(Retirement&)> change;
    FailureKind expected;
  };
  const Refusal refusals[] = {
      {"another folder", [](Retirement& r) { r.directory = r.directory.parent_path(); }, FailureKind::changed},
      {"a source edited", [&](Retirement&) { put(gone + ".base", baseTwo); }, FailureKind::changed},
      {"a source gone", [&](Retirement&) { disk_.unlink(journal_ / (gone + ".base")); }, FailureKind::unavailable},
      {"a variant deleted",
       [&](Retirement& r) {
         store_.write([&](Database& db) { db.execute("UPDATE note SET deletedAt=1 WHERE id=?", {r.marker.ids[1]}); });
       },
       FailureKind::changed},
      {"the note came back", [&](Retirement&) { makeNoteWithId(gone); }, FailureKind::changed},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    reset(scene);
    Retirement retirement = recover(gone, store_, nullptr, disk_).retirement;
    refusal.change(retirement);
    const std::vector<std::string> before = files();
    EXPECT_EQ(testing::kindThrown<Failure>([&] { removeAfterConfirmation(retirement, store_, nullptr, disk_); }),
              refusal.expected);
    EXPECT_EQ(files(), before) << "refused before the marker";
  }

  reset(scene);
  const Result result = recover(gone, store_, nullptr, disk_);
  EXPECT_EQ(result.notes.size(), 4u);
  disk_.clearLog();
  removeAfterConfirmation(result.retirement, store_, nullptr, disk_);
  EXPECT_EQ(files(), std::vector<std::string>{other});
  std::vector<std::string> order;
  for (const MemoryFileSystem::Access& access : disk_.log()) {
    if (access.operation == FileSystem::Operation::unlink) {
      order.push_back(std::filesystem::path(access.path).filename().string());
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{gone + ".jsonl", gone + ".jsonl.unreplayed", gone + ".base",
                                             gone + ".base.unreplayed", RecoveryMarkers::confirmName(gone)}));
  EXPECT_EQ(notes(), 4) << "the variants stay";
}

// The states a confirmed retirement can be cut off in, finished at launch.
TEST_F(VariantTest, LaunchFinishesWhatAConfirmedRetirementLeft) {
  const std::map<std::string, std::string> scene = {
      {gone + ".jsonl", journalOne}, {gone + ".base", baseOne}, {gone + ".base.unreplayed", baseTwo}};
  struct Case {
    const char* what;
    std::uint64_t removedBeforeCrash;  // sources removed before the cut
    std::function<void(const Result&)> meanwhile;
    std::vector<std::string> expectedFiles;
    std::int64_t expectedNotes;
    std::optional<FailureKind> throws;
  };
  const std::string confirm = RecoveryMarkers::confirmName(gone);
  const std::string aborted = RecoveryMarkers::abortedName(gone);
  const Case cases[] = {
      {"marker written, nothing removed", 0, {}, {}, 2, std::nullopt},
      {"the journal removed", 1, {}, {}, 2, std::nullopt},
      {"the note came back",
       1,
       [&](const Result&) { makeNoteWithId(gone); },
       {aborted, gone + ".base", gone + ".base.unreplayed"},
       3,
       std::nullopt},
      {"a variant vanished, bases left: rebuilt from them",
       1,
       [&](const Result& r) {
         store_.write([&](Database& db) { NoteStore::deleteNoteRows(db, {r.retirement.marker.ids[0]}); });
       },
       {},
       3,
       std::nullopt},
      {"a variant vanished, the journal left",
       0,
       [&](const Result& r) {
         store_.write([&](Database& db) { NoteStore::deleteNoteRows(db, {r.retirement.marker.ids[0]}); });
       },
       {confirm, gone + ".base", gone + ".base.unreplayed", gone + ".jsonl"},
       1,
       FailureKind::changed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset(scene);
    const Result result = recover(gone, store_, nullptr, disk_);
    {
      FaultInjectingFileSystem faulty(disk_);
      faulty.failOn(FileSystem::Operation::unlink, c.removedBeforeCrash + 1);
      EXPECT_ANY_THROW(removeAfterConfirmation(result.retirement, store_, nullptr, faulty));
    }
    if (c.meanwhile) c.meanwhile(result);
    if (c.throws) {
      EXPECT_EQ(testing::kindThrown<Failure>([&] { (void)finishPending(store_, nullptr, {}, disk_); }), *c.throws);
    } else {
      EXPECT_EQ(finishPending(store_, nullptr, {}, disk_), std::set<std::string>{});
    }
    EXPECT_EQ(files(), c.expectedFiles);
    EXPECT_EQ(notes(), c.expectedNotes);
  }

  // The kept files of the note that came back: listed, then recovered as
  // variants of the note, whose retirement also clears the aborted marker.
  reset(scene);
  const Result result = recover(gone, store_, nullptr, disk_);
  {
    FaultInjectingFileSystem faulty(disk_);
    faulty.failOn(FileSystem::Operation::unlink, 2);
    EXPECT_ANY_THROW(removeAfterConfirmation(result.retirement, store_, nullptr, faulty));
  }
  makeNoteWithId(gone);
  (void)finishPending(store_, nullptr, {}, disk_);
  EXPECT_EQ(abortedNoteIDs(store_, disk_), std::vector<std::string>{gone});
  EXPECT_EQ(abortedSourceFiles(gone, store_, disk_),
            (std::vector<std::string>{gone + ".base", gone + ".base.unreplayed"}));
  const JournalRecoveryCoordinator::Report report = JournalRecoveryCoordinator::recover(store_, nullptr, {}, disk_);
  ASSERT_EQ(report.variants.size(), 1u);
  EXPECT_EQ(report.variants[0].notes.size(), 2u);
  removeAfterConfirmation(report.variants[0].retirement, store_, nullptr, disk_);
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(abortedNoteIDs(store_, disk_).empty());
}

// A note that is open in an editing session keeps its aborted retirement's
// files until the session ends; no new session opens while the marker lies.
TEST_F(VariantTest, AnOpenNotesAbortedRetirementWaitsForItsSessionToEnd) {
  makeNoteWithId(gone);
  NoteSession::Options options;
  testing::FakeClock clock;
  options.scheduler = std::make_shared<testing::ManualDebounceScheduler>();
  options.clock = &clock;
  options.fileSystem = &disk_;
  const auto sessionStore = std::make_shared<PlainNoteSessionStore>(store_);
  std::shared_ptr<NoteSession> session = NoteSession::open(gone, sessionStore, journal_, nullptr, options);

  put(gone + ".base.unreplayed", baseOne);
  put(RecoveryMarkers::abortedName(gone), encodeAborted(Aborted{gone, {gone + ".base.unreplayed"}}));
  const std::vector<std::string> before = files();
  const JournalRecoveryCoordinator::Report open = JournalRecoveryCoordinator::recover(store_, nullptr, {}, disk_);
  EXPECT_TRUE(open.variants.empty());
  EXPECT_TRUE(open.failedSourceIDs.empty());
  EXPECT_FALSE(open.hasUncommittedRecovery);
  EXPECT_EQ(files(), before);
  EXPECT_EQ(finishPending(store_, nullptr, {}, disk_), std::set<std::string>{}) << "the session's id is not passed";
  EXPECT_EQ(finishPending(store_, nullptr, {gone}, disk_), std::set<std::string>{gone});

  session.reset();
  EXPECT_EQ(
      testing::kindThrown<Failure>([&] { (void)NoteSession::open(gone, sessionStore, journal_, nullptr, options); }),
      FailureKind::partialReplayBlocked);
  const JournalRecoveryCoordinator::Report closed = JournalRecoveryCoordinator::recover(store_, nullptr, {}, disk_);
  ASSERT_EQ(closed.variants.size(), 1u);
  EXPECT_EQ(closed.variants[0].notes[0].text, variantText(1, 1, "base"));
  removeAfterConfirmation(closed.variants[0].retirement, store_, nullptr, disk_);
  EXPECT_EQ(files(), std::vector<std::string>{gone + ".jsonl"}) << "only the session's own empty journal";
  EXPECT_NO_THROW((void)NoteSession::open(gone, sessionStore, journal_, nullptr, options));
}

// Power loss at every file-system call of a launch that recovers variants
// and retires their sources at once, then a second launch on what the disk
// kept: both texts are in exactly one variant each and no source is left.
TEST_F(VariantTest, PowerLossAtEveryCallThenRelaunchLosesNoTextAndMakesNoDuplicate) {
  auto launch = [&](FileSystem& fs) {
    const JournalRecoveryCoordinator::Report report = JournalRecoveryCoordinator::recover(store_, nullptr, {}, fs);
    for (const JournalRecoveryCoordinator::Variants& variants : report.variants) {
      removeAfterConfirmation(variants.retirement, store_, nullptr, fs);
    }
  };
  std::uint64_t crashPoints = 0;
  for (std::uint64_t calls = 0;; ++calls) {
    SCOPED_TRACE("power lost after call " + std::to_string(calls));
    reset({{gone + ".jsonl", journalOne}, {gone + ".jsonl.unreplayed", journalTwo}, {gone + ".base", baseOne}});
    FaultInjectingFileSystem faulty(disk_);
    faulty.crashAfter(calls);
    bool finished = false;
    try {
      launch(faulty);
      finished = !faulty.crashed();
    } catch (const std::exception&) {
    }
    disk_.simulatePowerLoss();
    if (finished) {
      EXPECT_TRUE(files().empty());
      break;
    }
    ++crashPoints;
    launch(disk_);
    for (const auto& [i, text] : {std::pair{1, "base one"}, std::pair{2, "base two"}}) {
      EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note WHERE text=? AND deletedAt IS NULL",
                                     {variantText(i, 2, text)}),
                1);
    }
    EXPECT_EQ(notes(), 2) << "no duplicate";
    EXPECT_TRUE(files().empty());
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(crashPoints, 20u);
  std::cout << "[ crash points ] variant recovery and retirement: " << crashPoints << "\n";
}

TEST_F(VariantTest, PendingWorkOfExcludedOrMisnamedMarkersStays) {
  const std::string other = "9f0e8d7c-0000-4000-8000-00000000000b";
  reset({{gone + ".jsonl", journalOne}, {gone + ".base", baseOne}, {gone + ".base.unreplayed", baseTwo}});
  const Result result = recover(gone, store_, nullptr, disk_);
  {
    FaultInjectingFileSystem faulty(disk_);
    faulty.failOn(FileSystem::Operation::unlink, 1);
    EXPECT_ANY_THROW(removeAfterConfirmation(result.retirement, store_, nullptr, faulty));
  }
  const std::vector<std::string> before = files();
  EXPECT_EQ(pendingNoteIDs(store_, disk_), std::vector<std::string>{gone});
  EXPECT_EQ(finishPending(store_, nullptr, {gone}, disk_), std::set<std::string>{gone});
  EXPECT_EQ(files(), before);

  // A marker under another note's name does not stop the rest.
  put(RecoveryMarkers::confirmName(other), disk_.readFile(journal_ / RecoveryMarkers::confirmName(gone)));
  EXPECT_EQ(testing::kindThrown<Failure>([&] { (void)finishPending(store_, nullptr, {}, disk_); }),
            FailureKind::changed);
  EXPECT_EQ(files(), std::vector<std::string>{RecoveryMarkers::confirmName(other)});
  EXPECT_EQ(testing::kindThrown<Failure>([&] { (void)pendingNoteIDs(store_, disk_); }), FailureKind::changed);
}

TEST_F(VariantTest, LeftoversOfARestoredNote) {
  reset({{gone + ".jsonl.unreplayed", journalOne}, {gone + ".base.unreplayed", baseOne}});
  EXPECT_TRUE(restoredSourceLeftovers(gone, store_, disk_).empty()) << "no record";
  makeNoteWithId(gone);
  (void)recoverMovedAside(gone, store_, nullptr, disk_);
  put(gone + ".jsonl", "");
  EXPECT_EQ(restoredSourceLeftovers(gone, store_, disk_),
            (std::vector<std::string>{gone + ".base.unreplayed", gone + ".jsonl.unreplayed"}));
  put(gone + ".base", baseOne);
  EXPECT_EQ(testing::kindThrown<Failure>([&] { (void)restoredSourceLeftovers(gone, store_, disk_); }),
            FailureKind::changed)
      << "the note's own journal is in use";
}

TEST_F(VariantTest, QuarantineBindingOfAMarkerWhoseVariantsWereNotAllSaved) {
  reset({{gone + ".jsonl", journalOne}, {gone + ".base", baseOne}, {gone + ".base.unreplayed", baseTwo}});
  const Result result = recover(gone, store_, nullptr, disk_);
  {
    FaultInjectingFileSystem faulty(disk_);
    faulty.failOn(FileSystem::Operation::unlink, 2);
    EXPECT_ANY_THROW(removeAfterConfirmation(result.retirement, store_, nullptr, faulty));
  }
  const std::string name = RecoveryMarkers::confirmName(gone);
  const std::string bytes = disk_.readFile(journal_ / name);
  auto bind = [&](bool allowMissing) {
    return database_.pool()->read(
        [&](Database& db) { return quarantineBinding(bytes, name, journal_, db, allowMissing, disk_); });
  };
  EXPECT_EQ(testing::kindThrown<Failure>([&] { (void)bind(false); }), FailureKind::changed)
      << "every variant exists: not the quarantine's business";
  store_.write([&](Database& db) { NoteStore::deleteNoteRows(db, {result.retirement.marker.ids[0]}); });
  const QuarantineBinding binding = bind(false);
  EXPECT_EQ(binding.noteId, gone);
  EXPECT_FALSE(binding.hasSourceRevision);
  EXPECT_EQ(binding.existingSources, (std::vector<std::string>{gone + ".base", gone + ".base.unreplayed"}));
  EXPECT_EQ(binding.sources.size(), 3u);
  disk_.unlink(journal_ / (gone + ".base"));
  disk_.unlink(journal_ / (gone + ".base.unreplayed"));
  EXPECT_EQ(testing::kindThrown<Failure>([&] { (void)bind(false); }), FailureKind::changed);
  EXPECT_TRUE(bind(true).existingSources.empty());
}

}  // namespace
}  // namespace ravo
