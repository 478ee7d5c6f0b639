#include <gtest/gtest.h>

#include <map>

#include "RavoNotesCore/Recovery/JournalFixtures.h"
#include "RavoNotesCore/Recovery/JournalQuarantine.h"
#include "RavoNotesCore/Recovery/RecoveryMarkers.h"
#include "RavoNotesCore/Store/StoreFixture.h"
#include "TestSupport/FaultInjectingFileSystem.h"
#include "TestSupport/MemoryFileSystem.h"

namespace ravo {
namespace {

using namespace JournalQuarantine;
using ErrorKind = JournalQuarantineError::Kind;
using testing::FaultInjectingFileSystem;
using testing::MemoryFileSystem;

const std::string note = "0a1b2c3d-0000-4000-8000-000000000001";

template <class Call>
std::optional<ErrorKind> quarantineError(Call call) {
  return testing::kindThrown<JournalQuarantineError>(call);
}

// A library whose journal folder lies in memory; the store supplies the
// paths and the session registry's view.
class QuarantineTest : public testing::StoreTest {
 protected:
  QuarantineTest() : root_(paths_.root()), journal_(root_ / "Journal") {
    disk_.makeFolders(journal_);
    disk_.syncEverything();
  }

  std::vector<std::string> writeFiles(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      const std::string name = note + ".jsonl" + (i == 0 ? std::string() : ".unreplayed." + std::to_string(i));
      testing::put(disk_, journal_ / name, "line " + std::to_string(i) + "\n");
      names.push_back(name);
    }
    disk_.syncEverything();
    return names;
  }

  std::vector<std::string> quarantineFolders() {
    const std::filesystem::path folder = quarantineRoot(root_);
    return disk_.status(folder) ? disk_.list(folder) : std::vector<std::string>{};
  }

  // Every file is in exactly one of the two folders with its bytes (or, right
  // after a power loss, possibly one file under both names); returns how many
  // are in the quarantine folder.
  std::size_t checkEachFileOnce(const std::map<std::string, std::string>& before, bool bothNamesAllowed = false) {
    std::map<std::string, std::string> quarantined;
    for (const std::string& folder : quarantineFolders()) {
      for (const auto& [name, bytes] : disk_.filesBelow(quarantineRoot(root_) / folder)) {
        if (!name.starts_with('.')) quarantined[name] = bytes;
      }
    }
    const std::map<std::string, std::string> remaining = disk_.filesBelow(journal_);
    for (const auto& [name, bytes] : before) {
      SCOPED_TRACE(name);
      const bool inJournal = remaining.contains(name);
      const bool inQuarantine = quarantined.contains(name);
      EXPECT_TRUE(inJournal || inQuarantine);
      if (!bothNamesAllowed) EXPECT_NE(inJournal, inQuarantine);
      EXPECT_EQ(inJournal ? remaining.at(name) : quarantined[name], bytes);
    }
    return quarantined.size();
  }

  std::filesystem::path root_;
  std::filesystem::path journal_;
  MemoryFileSystem disk_;
};

TEST_F(QuarantineTest, InspectTakesJournalFilesInTheCallersOrder) {
  const std::vector<std::string> names = writeFiles(3);
  testing::put(disk_, journal_ / (note + ".base.tmp"), "{}");
  disk_.makeFolder(journal_ / (note + ".base"));
  const Selection selection = inspect(root_ / "." / "Journal" / "..", {names[2], names[0], note + ".base.tmp"}, disk_);
  EXPECT_EQ(selection.root, root_);
  ASSERT_EQ(selection.entries.size(), 3u);
  EXPECT_EQ(selection.entries[0].name, names[2]);
  EXPECT_EQ(selection.entries[1].name, names[0]);
  EXPECT_EQ(selection.entries[0].identity, *JournalRecoveryFiles::regularFileIdentity(disk_, journal_ / names[2]));

  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{{},
                                                                                   {names[0], names[0]},
                                                                                   {"a/b.jsonl"},
                                                                                   {"a\\b.jsonl"},
                                                                                   {".hidden.jsonl"},
                                                                                   {note + ".json"},
                                                                                   {note + ".base"},  // a folder
                                                                                   {"missing.jsonl"}}) {
    SCOPED_TRACE(bad.empty() ? "(none)" : bad.front());
    EXPECT_EQ(quarantineError([&] { (void)inspect(root_, bad, disk_); }), ErrorKind::invalidPath);
  }
}

TEST_F(QuarantineTest, AFileChangedAfterInspectionIsNotMoved) {
  const std::vector<std::string> names = writeFiles(2);
  const Selection selection = inspect(root_, names, disk_);
  auto file = disk_.open(journal_ / names[1], FileSystem::OpenMode::writeExisting);
  file->seek(7);
  file->write("appended\n");
  file->close();
  EXPECT_EQ(quarantineError([&] { (void)moveAfterConfirmation(selection, store_, disk_); }), ErrorKind::changed);
  EXPECT_FALSE(disk_.status(root_ / "Recovery")) << "no folder is made";

  Selection variant = inspect(root_, {names[0]}, disk_);
  variant.variant = VariantBinding{note, RecoveryMarkers::confirmName(note), false, {names[0]}, std::nullopt};
  EXPECT_EQ(quarantineError([&] { (void)confirm(variant, disk_); }), ErrorKind::invalidPath);
  EXPECT_FALSE(disk_.status(root_ / "Recovery"));
}

TEST_F(QuarantineTest, AMoveCutShortAtAnyFileIsFinishedFromItsRecord) {
  for (std::size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE("stopped after move " + std::to_string(k));
    disk_.removeAll(root_ / "Recovery");
    disk_.removeAll(journal_);
    disk_.makeFolders(journal_);
    const std::vector<std::string> names = writeFiles(5);
    const std::map<std::string, std::string> before = disk_.filesBelow(journal_);
    const Confirmation confirmation = confirm(inspect(root_, names, disk_), disk_);
    EXPECT_THROW(resume(confirmation, disk_,
                        [&](std::size_t index) {
                          if (index == k) throw std::runtime_error("stop");
                        }),
                 std::runtime_error);
    EXPECT_EQ(checkEachFileOnce(before), k + 1);
    EXPECT_FALSE(disk_.status(confirmation.directory / ".completed"));

    std::vector<std::size_t> moved;
    resumeConfirmed(confirmed(root_, confirmation.directory, disk_), store_, disk_,
                    [&](std::size_t index) { moved.push_back(index); });
    EXPECT_EQ(moved.size(), 4 - k) << "files already moved are skipped";
    EXPECT_EQ(checkEachFileOnce(before), 5u);
    EXPECT_EQ(disk_.readFile(confirmation.directory / ".completed"), "complete-v1");
    EXPECT_NO_THROW(resume(confirmation, disk_)) << "a complete move does nothing";
  }
}

TEST_F(QuarantineTest, RecordsAndFoldersThatAreNotSoundAreRefused) {
  const std::vector<std::string> names = writeFiles(2);
  const Confirmation first = confirm(inspect(root_, names, disk_), disk_);
  const Confirmation second = confirm(inspect(root_, names, disk_), disk_);
  EXPECT_NE(first.directory, second.directory) << "confirmations within one second get their own folders";

  const Identity identity = *JournalRecoveryFiles::regularFileIdentity(disk_, journal_ / names[0]);
  const std::string marker = RecoveryMarkers::retirementName(note, "");
  struct Case {
    const char* what;
    Receipt receipt;
  };
  const Case cases[] = {
      {"no entry", Receipt{1, {}, std::nullopt}},
      {"another version", Receipt{2, {Entry{names[0], identity}}, std::nullopt}},
      {"a repeated name", Receipt{1, {Entry{names[0], identity}, Entry{names[0], identity}}, std::nullopt}},
      {"a bound marker in a plain record", Receipt{1, {Entry{marker, identity, false, true}}, std::nullopt}},
      {"a damaged marker named as no marker", Receipt{1, {Entry{names[0], identity, true, false}}, std::nullopt}},
      {"a journal entry with a marker's name", Receipt{1, {Entry{marker, identity}}, std::nullopt}},
      {"a variant record", Receipt{1, {Entry{names[0], identity}}, VariantBinding{note, marker, false, {}, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    disk_.writeFileAtomically(first.directory / ".confirmation.json", encodeReceipt(c.receipt));
    EXPECT_EQ(quarantineError([&] { resume(first, disk_); }), ErrorKind::invalidPath);
  }
  EXPECT_EQ(checkEachFileOnce(disk_.filesBelow(journal_)), 0u) << "nothing moved";

  disk_.writeFileAtomically(first.directory / ".confirmation.json",
                            encodeReceipt(Receipt{1, {Entry{names[0], identity}}, std::nullopt}));
  disk_.writeFileAtomically(first.directory / ".completed", "complete");
  EXPECT_EQ(quarantineError([&] { resume(first, disk_); }), ErrorKind::changed);

  const std::filesystem::path quarantine = quarantineRoot(root_);
  disk_.makeFolder(quarantine / "0f8fad5b-d9cb-469f-a165-70867728950e");
  disk_.makeFolder(quarantine / "20261216T093005Z-ABCDEF12");
  disk_.makeFolder(root_ / "Recovery" / "20261216T093005Z-abcdef12");
  EXPECT_NO_THROW((void)confirmed(root_, quarantine / "0f8fad5b-d9cb-469f-a165-70867728950e", disk_));
  EXPECT_EQ(quarantineError([&] { (void)confirmed(root_, quarantine / "20261216T093005Z-ABCDEF12", disk_); }),
            ErrorKind::invalidPath);
  EXPECT_EQ(quarantineError([&] { (void)confirmed(root_, root_ / "Recovery" / "20261216T093005Z-abcdef12", disk_); }),
            ErrorKind::invalidPath);
}

TEST_F(QuarantineTest, MarkersAreSetAsideOnlyWhenDamaged) {
  const std::string retirement = RecoveryMarkers::retirementName(note, "");
  testing::put(disk_, journal_ / retirement,
               R"({"noteId":")" + note + R"(","suffix":"","recoveryId":"r","journalHash":"","baseHash":""})");
  EXPECT_EQ(quarantineError([&] { (void)inspectMarker(store_, retirement, disk_); }), ErrorKind::invalidPath)
      << "a sound marker stays";
  testing::put(disk_, journal_ / retirement, "{");
  const Selection damaged = inspectMarker(store_, retirement, disk_);
  ASSERT_EQ(damaged.entries.size(), 1u);
  EXPECT_TRUE(damaged.entries[0].damagedMarker);
  EXPECT_EQ(
      quarantineError([&] { (void)inspectMarker(store_, ".retirement-" + std::string(63, 'a') + ".json", disk_); }),
      ErrorKind::invalidPath);

  // An aborted marker takes its note's remaining files along, before itself.
  const std::string aborted = RecoveryMarkers::abortedName(note);
  testing::put(disk_, journal_ / aborted, "not json");
  EXPECT_EQ(inspectMarker(store_, aborted, disk_).entries.size(), 1u);
  EXPECT_TRUE(inspectMarker(store_, aborted, disk_).abortedNoteIDs.empty());
  testing::put(disk_, journal_ / (note + ".jsonl"), "x\n");
  testing::put(disk_, journal_ / (note + ".base"), "{}");
  testing::put(disk_, journal_ / "other.jsonl", "x\n");
  const Selection withFiles = inspectMarker(store_, aborted, disk_);
  std::vector<std::string> order;
  for (const Entry& entry : withFiles.entries) order.push_back(entry.name);
  EXPECT_EQ(order, (std::vector<std::string>{note + ".base", note + ".jsonl", aborted}));
  EXPECT_EQ(withFiles.abortedNoteIDs, std::set<std::string>{note});

  disk_.syncEverything();
  const std::filesystem::path folder = moveAfterConfirmation(withFiles, store_, disk_);
  EXPECT_EQ(disk_.list(journal_), (std::vector<std::string>{retirement, "other.jsonl"}));
  EXPECT_EQ(disk_.readFile(folder / aborted), "not json");

  auto big = disk_.open(journal_ / aborted, FileSystem::OpenMode::createNew);
  big->truncate(67'108'865);
  big->close();
  EXPECT_EQ(quarantineError([&] { (void)inspectDamagedMarker(root_, aborted, disk_); }), ErrorKind::invalidPath);
}

// A power loss at any file-system call of a confirmed move, then a launch that
// resumes unfinished moves: every file is in exactly one place with its bytes,
// and once the record was durable every file ends in the quarantine.
TEST_F(QuarantineTest, PowerLossAtEveryCallThenResume) {
  std::uint64_t crashPoints = 0;
  for (std::uint64_t calls = 0;; ++calls) {
    SCOPED_TRACE("power lost after call " + std::to_string(calls));
    disk_.removeAll(root_ / "Recovery");
    disk_.removeAll(journal_);
    disk_.makeFolders(journal_);
    const std::vector<std::string> names = writeFiles(3);
    const std::map<std::string, std::string> before = disk_.filesBelow(journal_);
    const Selection selection = inspect(root_, names, disk_);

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

    EXPECT_NO_THROW(checkEachFileOnce(before, /*bothNamesAllowed=*/true));
    const std::optional<std::string> failure = resumeUnfinishedMoves(store_, disk_);
    EXPECT_FALSE(failure) << *failure;
    const std::size_t moved = checkEachFileOnce(before);
    EXPECT_TRUE(moved == 0 || moved == names.size()) << moved;
    for (const std::string& folder : quarantineFolders()) {
      const std::filesystem::path directory = quarantineRoot(root_) / folder;
      if (disk_.status(directory / ".confirmation.json")) {
        EXPECT_EQ(disk_.readFile(directory / ".completed"), "complete-v1");
      }
    }
  }
  EXPECT_GT(crashPoints, 20u);
  std::cout << "[ crash points ] quarantine move: " << crashPoints << "\n";
}

}  // namespace
}  // namespace ravo
