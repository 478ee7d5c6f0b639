#include <gtest/gtest.h>

#include <functional>
#include <system_error>

#include "RavoNotesCore/Journal/EditJournal.h"
#include "TestSupport/FaultInjectingFileSystem.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MemoryFileSystem.h"

namespace ravo {
namespace {

using testing::FaultInjectingFileSystem;
using testing::LogCapture;
using testing::MemoryFileSystem;
using Op = FileSystem::Operation;

const std::filesystem::path folder = "/library/Journal";
const std::string noteId = "0190f3c2-1a7b-7c3d-9e4f-5a6b7c8d9e0f";

JournalEntry entry(const std::string& txId, std::int64_t baseRevision, ChangeSet change) {
  return JournalEntry{txId, baseRevision, std::move(change)};
}

// Inserts `text` at the end of a text of `length` UTF-16 units.
ChangeSet appending(std::int64_t length, const std::string& text) {
  std::vector<ChangeSet::Section> sections;
  if (length > 0) sections.push_back(ChangeSet::Section::retain(length));
  sections.push_back(ChangeSet::Section::replace(0, text));
  return ChangeSet(std::move(sections));
}

template <class E>
std::optional<E> errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const E& error) {
    return error;
  }
  return std::nullopt;
}

TEST(JournalRecordsTest, RecordsAreCompactOneLineJSONWithEscapedSlashes) {
  const JournalEntry written = entry("tx/1", 7,
                                     ChangeSet({ChangeSet::Section::retain(3), ChangeSet::Section::replace(2, "a\nb/"),
                                                ChangeSet::Section::replace(1, "")}));
  const std::string json = JournalRecords::entryJSON(written);
  EXPECT_EQ(json, R"({"v":1,"txId":"tx\/1","baseRevision":7,"changeSet":[3,[2,"a","b\/"],[1]]})");
  EXPECT_EQ(JournalRecords::decodeEntry(json), written);
  const JournalBase base{12, "Title\n\"quoted\"\t\x01"};
  EXPECT_EQ(JournalRecords::baseJSON(base), R"({"v":1,"storeRevision":12,"baseText":"Title\n\"quoted\"\t\u0001"})");
  EXPECT_EQ(JournalRecords::decodeBase(JournalRecords::baseJSON(base)), base);
}

TEST(JournalCodecTest, ReadingAPlainJournalFileFollowsTheLineRules) {
  const std::string one = JournalRecords::entryJSON(entry("a", 0, appending(0, "x")));
  const std::string two = JournalRecords::entryJSON(entry("b", 1, appending(1, "y")));
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> txIds;
    std::optional<JournalError> error;
    int errorLogLines = 0;
  };
  const std::vector<Case> cases = {
      {"empty", "", {}, {}},
      {"only line feeds", "\n\n\n", {}, {}},
      {"torn tail ignored", one + "\n" + two.substr(0, 10), {"a"}, {}},
      {"empty lines skipped", "\n" + one + "\n\n" + two + "\n", {"a", "b"}, {}},
      {"undecodable last line skipped", one + "\nnot json\n", {"a"}, {}, 1},
      {"undecodable middle line", one + "\n\nnot json\n" + two + "\n", {}, JournalError::corruptEntry(2)},
      {"version 2",
       R"({"v":2,"txId":"a","baseRevision":0,"changeSet":[]})"
       "\n",
       {},
       JournalError::unsupportedVersion(2)},
      {"no version",
       R"({"txId":"a","baseRevision":0,"changeSet":[]})"
       "\n",
       {},
       JournalError::unsupportedVersion({})},
  };
  const JournalCodec codec(noteId, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    std::vector<std::string> txIds;
    const auto error = errorOf<JournalError>([&] {
      for (const auto& read : codec.readEntries(c.bytes, "", "x.jsonl")) txIds.push_back(read.txId);
    });
    EXPECT_EQ(error, c.error);
    if (!c.error) {
      EXPECT_EQ(txIds, c.txIds);
    }
    EXPECT_EQ(log.messages(log::Level::error).size(), static_cast<std::size_t>(c.errorLogLines));
  }
  EXPECT_EQ(errorOf<JournalProtectionError>([&] { (void)codec.readEntries("QJE1:AAAA\n", "", "x"); }),
            JournalProtectionError(JournalProtectionError::Kind::keyRequired));
}

TEST(JournalCodecTest, AssociatedDataEscapesSlashesOfDigests) {
  const JournalCodec codec("n", nullptr);
  EXPECT_EQ(codec.associatedData(JournalCodec::entryDomain("ab/c=", 2, "")),
            R"(["ravo.edit-journal.1","n","entry:ab\/c=:2:"])");
}

class EditJournalTest : public ::testing::Test {
 protected:
  std::unique_ptr<EditJournal> open(FileSystem& fs) {
    return std::make_unique<EditJournal>(folder, noteId, nullptr, EditJournal::Options{&fs});
  }
  std::string journalBytes() { return disk.readFile(folder / (noteId + ".jsonl")); }

  MemoryFileSystem disk;
};

TEST_F(EditJournalTest, OpeningCreatesTheFileDurablyOnceAndCutsATornTail) {
  auto journal = open(disk);
  disk.simulatePowerLoss();
  EXPECT_TRUE(disk.exists(folder / (noteId + ".jsonl"))) << "the new journal file survives a power loss";
  journal.reset();

  disk.clearLog();
  journal = open(disk);
  for (const auto& access : disk.log()) EXPECT_NE(access.operation, Op::syncFolder) << "nothing new to sync";

  journal->writeBase(JournalBase{1, ""});
  journal->append(entry("a", 0, appending(0, "x")));
  journal.reset();
  {
    auto file = disk.open(folder / (noteId + ".jsonl"), FileSystem::OpenMode::readWrite);
    file->seek(file->status().size);
    file->write("{\"v\":1,\"tx");
  }
  const std::string torn = journalBytes();

  auto recovery = EditJournal::openForRecovery(folder, noteId, "", nullptr, false, std::nullopt, &disk);
  EXPECT_EQ(recovery->entries().size(), 1u);
  EXPECT_EQ(journalBytes(), torn) << "a recovery opening changes nothing";
  recovery.reset();

  {
    LogCapture log;
    journal = open(disk);
    EXPECT_EQ(log.messages(log::Level::error),
              std::vector<std::string>{"journal " + noteId + ".jsonl: dropping torn trailing line"});
    EXPECT_EQ(journal->entries().size(), 1u);
    journal.reset();
    disk.simulatePowerLoss();
  }
  LogCapture log;
  journal = open(disk);
  EXPECT_TRUE(log.lines().empty()) << "the cut was synced";
  EXPECT_EQ(journal->entries().size(), 1u);
}

TEST_F(EditJournalTest, AFailedAppendLeavesTheFileAsItWasOrPoisonsTheJournal) {
  struct Case {
    const char* name;
    std::vector<std::pair<Op, std::uint64_t>> faults;  // operation, occurrence after the first append
    bool poisoned;
  };
  const std::vector<Case> cases = {
      {"write fails", {{Op::write, 1}}, false},
      {"sync fails", {{Op::syncFile, 1}}, false},
      {"sync and truncation fail", {{Op::syncFile, 1}, {Op::truncateFile, 1}}, true},
      {"sync and the truncation's sync fail", {{Op::syncFile, 1}, {Op::syncFile, 2}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem memory;
    FaultInjectingFileSystem faulty(memory);
    auto journal = std::make_unique<EditJournal>(folder, noteId, nullptr, EditJournal::Options{&faulty});
    journal->append(entry("a", 0, appending(0, "x")));
    const std::string before = memory.readFile(folder / (noteId + ".jsonl"));
    faulty.reset();
    for (const auto& [operation, occurrence] : c.faults) faulty.failOn(operation, occurrence);
    LogCapture log;
    EXPECT_THROW(journal->append(entry("b", 1, appending(1, "y"))), std::system_error);
    EXPECT_EQ(journal->isPoisoned(), c.poisoned);
    EXPECT_EQ(log.messages(log::Level::fault).size(), c.poisoned ? 1u : 0u);
    if (!c.poisoned) {
      EXPECT_EQ(memory.readFile(folder / (noteId + ".jsonl")), before);
      memory.simulatePowerLoss();
      EXPECT_EQ(memory.readFile(folder / (noteId + ".jsonl")), before);
      continue;
    }
    faulty.reset();
    journal->truncate();
    EXPECT_FALSE(journal->isPoisoned());
    EXPECT_TRUE(journal->isEmpty());
  }
}

TEST_F(EditJournalTest, AHookThatFailsBeforeTheWriteRollsBack) {
  auto journal = open(disk);
  std::vector<JournalOperation::Kind> seen;
  journal->faultInjector = [&](const JournalOperation& operation) {
    seen.push_back(operation.kind);
    if (operation.kind == JournalOperation::Kind::write) throw std::system_error(EIO, std::generic_category());
  };
  EXPECT_THROW(journal->append(entry("a", 0, appending(0, "x"))), std::system_error);
  using K = JournalOperation::Kind;
  EXPECT_EQ(seen, (std::vector<K>{K::write, K::truncate, K::synchronizeTruncation}));
  EXPECT_TRUE(journal->isEmpty());
}

TEST_F(EditJournalTest, BaseWritesAreAtomicAndDurable) {
  auto journal = open(disk);
  journal->writeBase(JournalBase{3, "first"});
  journal->append(entry("a", 0, appending(5, "!")));
  journal->beforeBaseWrite = [](const std::filesystem::path&) {
    throw std::system_error(EIO, std::generic_category());
  };
  EXPECT_THROW(journal->writeBase(JournalBase{4, "second"}), std::system_error);
  EXPECT_EQ(journal->base(), (JournalBase{3, "first"})) << "the old base stays until the rename";
  journal->beforeBaseWrite = nullptr;
  journal->writeBase(JournalBase{4, "second"});  // a plain journal takes a base while holding entries
  disk.simulatePowerLoss();
  journal = open(disk);
  EXPECT_EQ(journal->base(), (JournalBase{4, "second"}));
  EXPECT_EQ(journal->entries().size(), 1u);
  EXPECT_FALSE(disk.exists(folder / (noteId + ".base.tmp")));
  journal->truncate();
  EXPECT_EQ(journal->base(), std::nullopt);
  EXPECT_TRUE(journal->isEmpty());
}

TEST_F(EditJournalTest, MovingAsideTakesTheFirstFreeNamePerFile) {
  auto journal = open(disk);
  journal->writeBase(JournalBase{1, "base"});
  journal->append(entry("a", 0, appending(4, "!")));
  disk.writeNewFile(folder / (noteId + ".jsonl.unreplayed"), "older");
  journal->moveAside();
  EXPECT_EQ(disk.readFile(folder / (noteId + ".jsonl.unreplayed")), "older");
  EXPECT_TRUE(disk.exists(folder / (noteId + ".jsonl.unreplayed.1")));
  EXPECT_TRUE(disk.exists(folder / (noteId + ".base.unreplayed")));
  EXPECT_TRUE(journal->isEmpty());
  EXPECT_EQ(journal->base(), std::nullopt);
  journal->append(entry("b", 0, appending(0, "x")));
  EXPECT_EQ(journal->entries().size(), 1u);
}

TEST_F(EditJournalTest, AClosedJournalRefusesEverythingButClose) {
  auto journal = open(disk);
  journal->close();
  journal->close();
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"base", [&] { (void)journal->base(); }},
      {"writeBase",
       [&] {
         journal->writeBase(JournalBase{1, ""});
       }},
      {"append", [&] { journal->append(entry("a", 0, appending(0, "x"))); }},
      {"entries", [&] { (void)journal->entries(); }},
      {"isEmpty", [&] { (void)journal->isEmpty(); }},
      {"truncate", [&] { journal->truncate(); }},
      {"moveAside", [&] { journal->moveAside(); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_EQ(errorOf<JournalError>(call), JournalError::closed());
  }
}

TEST_F(EditJournalTest, ASealedPairWithoutAKeyIsRefused) {
  disk.makeFolders(folder);
  disk.writeNewFile(folder / (noteId + ".jsonl"), "QJE1:AAAA\n");
  EXPECT_EQ(errorOf<JournalProtectionError>([&] { (void)open(disk); }),
            JournalProtectionError(JournalProtectionError::Kind::keyRequired))
      << "also without a base file";
  EXPECT_EQ(disk.readFile(folder / (noteId + ".jsonl")), "QJE1:AAAA\n");
  EXPECT_THROW((void)EditJournal::openForRecovery(folder, noteId, "", nullptr, false, std::nullopt, &disk),
               std::system_error)
      << "recovery without a key needs the base file";
}

}  // namespace
}  // namespace ravo
