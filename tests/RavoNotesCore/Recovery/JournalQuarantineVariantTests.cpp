#include <gtest/gtest.h>

#include <map>
#include <variant>

#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Recovery/JournalFixtures.h"
#include "RavoNotesCore/Recovery/JournalQuarantine.h"
#include "RavoNotesCore/Recovery/JournalVariantRecovery.h"
#include "RavoNotesCore/Recovery/RecoveryMarkers.h"
#include "RavoNotesCore/Session/NoteSession.h"
#include "RavoNotesCore/Session/NoteSessionRegistry.h"
#include "RavoNotesCore/Session/NoteSessionStore.h"
#include "RavoNotesCore/Store/StoreFixture.h"
#include "RavoNotesCore/Text/ThreeWayMerge.h"
#include "TestSupport/FakeClock.h"
#include "TestSupport/FaultInjectingFileSystem.h"
#include "TestSupport/ManualDebounceScheduler.h"
#include "TestSupport/MemoryFileSystem.h"

namespace ravo {
namespace {

using namespace JournalQuarantine;
using ErrorKind = JournalQuarantineError::Kind;
using testing::FaultInjectingFileSystem;
using testing::MemoryFileSystem;

const std::string note = "0a1b2c3d-0000-4000-8000-000000000001";
const std::string soundBase = testing::plainBase("kept");

// A library whose journal folder lies in memory, holding confirmed variant
// retirements written directly: the state row, the marker and the sources.
class VariantFallbackTest : public testing::StoreTest {
 protected:
  VariantFallbackTest() : root_(paths_.root()), journal_(paths_.journal()) {
    disk_.makeFolders(journal_);
    disk_.syncEverything();
  }

  void put(const std::string& name, const std::string& bytes) {
    testing::put(disk_, journal_ / name, bytes);
    disk_.syncEverything();
  }

  // The sources (name suffix after the note id, bytes) of a retirement whose
  // single variant note was never saved, unless `saved`. With a source
  // revision the note exists (set-aside sources); with `abortedBytes` an
  // aborted marker of that content lies beside it.
  std::string record(const std::map<std::string, std::string>& sources, bool saved = false,
                     std::optional<std::int64_t> sourceRevision = std::nullopt,
                     std::optional<std::string> abortedBytes = std::nullopt) {
    JournalVariantRecovery::State state{0, {}, {"variant-of-" + note}};
    for (const auto& [suffix, bytes] : sources) {
      state.sources.push_back({note + suffix, std::vector<std::uint8_t>(32, 7)});
      put(note + suffix, bytes);
    }
    JournalVariantRecovery::Marker marker{note,
                                          JournalVariantRecovery::stateKey(note),
                                          JournalVariantRecovery::encodeState(state),
                                          state.sources,
                                          state.ids,
                                          false,
                                          sourceRevision,
                                          sourceRevision ? abortedBytes.value_or("") : abortedBytes};
    store_.write([&](Database& db) {
      db.execute("INSERT INTO setting(key,value) VALUES(?,?)", {marker.stateKey, marker.stateBytes});
      if (saved) (void)NoteStore::insertNote(db, state.ids[0], "variant", testing::dateAt(0), {});
    });
    if (abortedBytes) put(RecoveryMarkers::abortedName(note), *abortedBytes);
    const std::string name = RecoveryMarkers::confirmName(note);
    put(name, JournalVariantRecovery::encodeMarker(marker));
    return name;
  }

  std::vector<std::string> folders() {
    const std::filesystem::path folder = quarantineRoot(root_);
    return disk_.status(folder) ? disk_.list(folder) : std::vector<std::string>{};
  }

  std::vector<std::string> entryNames(const Selection& selection) {
    std::vector<std::string> names;
    for (const Entry& entry : selection.entries) names.push_back(entry.name);
    return names;
  }

  std::filesystem::path root_;
  std::filesystem::path journal_;
  MemoryFileSystem disk_;
};

TEST_F(VariantFallbackTest, InspectionOfAConfirmationMarker) {
  using Expected = std::variant<std::vector<std::string>, ErrorKind, JournalProtectionError::Kind,
                                JournalVariantRecovery::Failure::Kind>;
  struct Case {
    const char* what;
    std::map<std::string, std::string> sources;
    bool saved = false;
    Expected expected;
  };
  const std::string marker = RecoveryMarkers::confirmName(note);
  const Case cases[] = {
      {"only sound bases: the variant recovery rebuilds from them",
       {{".base", soundBase}, {".base.unreplayed", soundBase}},
       false,
       ErrorKind::invalidPath},
      {"a damaged base",
       {{".base.unreplayed", "{"}, {".base", soundBase}},
       false,
       std::vector<std::string>{note + ".base", note + ".base.unreplayed", marker}},
      {"five sources are not looked into",
       {{".base", soundBase},
        {".base.unreplayed", soundBase},
        {".base.unreplayed.1", soundBase},
        {".base.unreplayed.2", soundBase},
        {".base.unreplayed.3", soundBase}},
       false,
       std::vector<std::string>{note + ".base", note + ".base.unreplayed", note + ".base.unreplayed.1",
                                note + ".base.unreplayed.2", note + ".base.unreplayed.3", marker}},
      {"a sealed base",
       {{".base", "{"}, {".base.unreplayed", "QJB1:AAAA"}},
       false,
       JournalProtectionError::Kind::keyRequired},
      {"every variant saved", {{".base", "{"}}, true, JournalVariantRecovery::Failure::Kind::changed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store_.write([](Database& db) {
      db.execute("DELETE FROM setting");
      db.execute("DELETE FROM note");
    });
    disk_.removeAll(journal_);
    disk_.makeFolders(journal_);
    const std::string name = record(c.sources, c.saved);
    auto inspect = [&] { return inspectVariantFallback(store_, name, disk_); };
    if (const auto* names = std::get_if<std::vector<std::string>>(&c.expected)) {
      const Selection selection = inspect();
      EXPECT_EQ(entryNames(selection), *names);
      ASSERT_TRUE(selection.variant);
      EXPECT_EQ(selection.variant->sourceID, note);
      EXPECT_EQ(selection.variant->markerName, name);
      EXPECT_TRUE(selection.entries.back().boundMarker);
      EXPECT_EQ(entryNames(inspectMarker(store_, name, disk_)), *names);
    } else if (const auto* kind = std::get_if<ErrorKind>(&c.expected)) {
      EXPECT_EQ(testing::kindThrown<JournalQuarantineError>([&] { (void)inspect(); }), *kind);
    } else if (const auto* key = std::get_if<JournalProtectionError::Kind>(&c.expected)) {
      EXPECT_EQ(testing::kindThrown<JournalProtectionError>([&] { (void)inspect(); }), *key);
    } else {
      EXPECT_EQ(testing::kindThrown<JournalVariantRecovery::Failure>([&] { (void)inspect(); }),
                std::get<JournalVariantRecovery::Failure::Kind>(c.expected));
    }
    if (!std::holds_alternative<std::vector<std::string>>(c.expected)) {
      EXPECT_EQ(testing::kindThrown<JournalQuarantineError>([&] { (void)inspectMarker(store_, name, disk_); }),
                ErrorKind::invalidPath)
          << "a sound marker is no damaged marker either";
    }
  }
}

TEST_F(VariantFallbackTest, MovesTheSourcesThenTheAbortedMarkerThenTheConfirmationMarker) {
  store_.write([&](Database& db) { (void)NoteStore::insertNote(db, note, "the note", testing::dateAt(0), {}); });
  const std::string name =
      record({{".base.unreplayed", "{"}, {".base.unreplayed.2", soundBase}}, false, 1, std::string("kept files"));
  const Selection selection = inspectVariantFallback(store_, name, disk_);
  const std::vector<std::string> expected = {note + ".base.unreplayed", note + ".base.unreplayed.2",
                                             RecoveryMarkers::abortedName(note), name};
  EXPECT_EQ(entryNames(selection), expected);
  EXPECT_EQ(testing::kindThrown<JournalQuarantineError>([&] { (void)confirm(selection, disk_); }),
            ErrorKind::invalidPath);

  disk_.clearLog();
  const std::filesystem::path folder = moveAfterConfirmation(selection, store_, disk_);
  std::vector<std::string> moved;
  for (const MemoryFileSystem::Access& access : disk_.log()) {
    if (access.operation == FileSystem::Operation::renameExclusive) {
      moved.push_back(std::filesystem::path(access.path).filename().string());
    }
  }
  EXPECT_EQ(moved, expected);
  EXPECT_EQ(disk_.readFile(folder / completedFileName), completedContent);
  EXPECT_TRUE(disk_.list(journal_).empty());
}

TEST_F(VariantFallbackTest, AnythingChangedSinceInspectionStopsTheConfirmation) {
  struct Case {
    const char* what;
    std::function<void(Selection&)> change;
  };
  const std::string marker = RecoveryMarkers::confirmName(note);
  const Case cases[] = {
      {"the marker rewritten with the same bytes",
       [&](Selection&) { disk_.writeFileAtomically(journal_ / marker, disk_.readFile(journal_ / marker)); }},
      {"a source appended to", [&](Selection&) { put(note + ".base", "{}"); }},
      {"entries in another order", [](Selection& s) { std::swap(s.entries[0], s.entries[1]); }},
      {"the recovery state rewritten",
       [&](Selection&) { store_.write([](Database& db) { db.execute("UPDATE setting SET value=value||' '"); }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store_.write([](Database& db) { db.execute("DELETE FROM setting"); });
    disk_.removeAll(root_ / "Recovery");
    disk_.removeAll(journal_);
    disk_.makeFolders(journal_);
    Selection selection = inspectVariantFallback(store_, record({{".base", "{"}, {".base.unreplayed", "["}}), disk_);
    c.change(selection);
    EXPECT_ANY_THROW((void)confirmVariantFallback(selection, store_, disk_));
    EXPECT_TRUE(folders().empty()) << "no folder";
  }
}

// Power loss at every call of a variant move, then the launch's resumption:
// the move completes from its record, or nothing moved; every file once.
TEST_F(VariantFallbackTest, PowerLossAtEveryCallThenResumeCompletesTheMove) {
  const std::map<std::string, std::string> sources = {{".base", "{"}, {".base.unreplayed", "["}};
  std::uint64_t crashPoints = 0;
  for (std::uint64_t calls = 0;; ++calls) {
    SCOPED_TRACE("power lost after call " + std::to_string(calls));
    store_.write([](Database& db) { db.execute("DELETE FROM setting"); });
    disk_.removeAll(root_ / "Recovery");
    disk_.removeAll(journal_);
    disk_.makeFolders(journal_);
    const std::string name = record(sources);
    const std::map<std::string, std::string> before = disk_.filesBelow(journal_);
    const Selection selection = inspectVariantFallback(store_, name, disk_);
    FaultInjectingFileSystem faulty(disk_);
    faulty.crashAfter(calls);
    bool finished = false;
    try {
      (void)moveAfterConfirmation(selection, store_, faulty);
      finished = !faulty.crashed();
    } catch (const std::exception&) {
    }
    disk_.simulatePowerLoss();
    if (finished) break;
    ++crashPoints;
    EXPECT_EQ(resumeUnfinishedMoves(store_, disk_), std::nullopt);
    std::map<std::string, std::string> found = disk_.filesBelow(journal_);
    bool completed = false;
    for (const std::string& folder : folders()) {
      for (const auto& [file, bytes] : disk_.filesBelow(quarantineRoot(root_) / folder)) {
        if (file == completedFileName) completed = true;
        if (!file.starts_with(".") || file == name) EXPECT_TRUE(found.emplace(file, bytes).second) << file;
      }
    }
    EXPECT_EQ(found, before);
    EXPECT_EQ(completed, disk_.filesBelow(journal_).empty());
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(crashPoints, 10u);
  std::cout << "[ crash points ] variant quarantine move: " << crashPoints << "\n";
}

TEST_F(VariantFallbackTest, OpenSessionsOfTheNote) {
  store_.write([&](Database& db) { (void)NoteStore::insertNote(db, note, "the note", testing::dateAt(0), {}); });
  NoteSession::Options options;
  testing::FakeClock clock;
  options.scheduler = std::make_shared<testing::ManualDebounceScheduler>();
  options.clock = &clock;
  options.fileSystem = &disk_;
  const auto sessionStore = std::make_shared<PlainNoteSessionStore>(store_);
  std::shared_ptr<NoteSession> session = NoteSession::open(note, sessionStore, journal_, nullptr, options);
  const std::string name = record({{".base.unreplayed", "{"}}, false, session->revision());

  // An edit in the open session after inspection: the fence no longer holds.
  const Selection stale = inspectVariantFallback(store_, name, disk_);
  (void)session->apply("t1", session->revision(), ThreeWayMerge::changeSet(session->text(), "the note!"));
  EXPECT_EQ(testing::kindThrown<JournalQuarantineError>([&] { (void)moveAfterConfirmation(stale, store_, disk_); }),
            ErrorKind::changed);
  EXPECT_TRUE(folders().empty());

  // A crash after the record: resumed only once the note is closed.
  const Selection selection = inspectVariantFallback(store_, name, disk_);
  const Confirmation confirmation = confirmVariantFallback(selection, store_, disk_);
  const Confirmation rebuilt = confirmed(root_, confirmation.directory, disk_);
  EXPECT_EQ(testing::kindThrown<JournalQuarantineError>([&] { resumeVariantFallback(rebuilt, store_, disk_); }),
            ErrorKind::changed)
      << "a confirmation rebuilt from disk carries no fence";
  EXPECT_EQ(testing::kindThrown<JournalQuarantineError>([&] { resumeConfirmed(rebuilt, store_, disk_); }),
            ErrorKind::changed)
      << "the note is open";
  resumeVariantFallback(confirmation, store_, disk_);
  EXPECT_FALSE(NoteSessionRegistry::liveSessionIDs(journal_).contains(note)) << "the fenced session was ended";
  EXPECT_EQ(disk_.readFile(confirmation.directory / completedFileName), completedContent);
  EXPECT_EQ(disk_.list(journal_), (std::vector<std::string>{note + ".base", note + ".jsonl"}))
      << "the session's own journal stays";
}

}  // namespace
}  // namespace ravo
