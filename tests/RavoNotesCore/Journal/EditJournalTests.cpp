#include <gtest/gtest.h>

#include <functional>
#include <system_error>

#include "RavoNotesCore/Crypto/CryptoTestSupport.h"
#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Journal/EditJournal.h"
#include "RavoNotesCore/Support/Base64.h"
#include "TestSupport/ExpectError.h"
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
  EXPECT_EQ(JournalRecords::baseJSON(JournalBase{1, "\b\f\xff"}),
            "{\"v\":1,\"storeRevision\":1,\"baseText\":\"\\b\\f\xef\xbf\xbd\"}")
      << "short escapes; invalid UTF-8 repaired, never dropped";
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
    const auto error = testing::caughtError<JournalError>([&] {
      for (const auto& read : codec.readEntries(c.bytes, "", "x.jsonl")) txIds.push_back(read.txId);
    });
    EXPECT_EQ(error, c.error);
    if (!c.error) {
      EXPECT_EQ(txIds, c.txIds);
    }
    EXPECT_EQ(log.messages(log::Level::error).size(), static_cast<std::size_t>(c.errorLogLines));
  }
  EXPECT_EQ(testing::caughtError<JournalProtectionError>([&] { (void)codec.readEntries("QJE1:AAAA\n", "", "x"); }),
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
    EXPECT_EQ(testing::caughtError<JournalError>(call), JournalError::closed());
  }
}

TEST_F(EditJournalTest, ASealedPairWithoutAKeyIsRefused) {
  disk.makeFolders(folder);
  disk.writeNewFile(folder / (noteId + ".jsonl"), "QJE1:AAAA\n");
  EXPECT_EQ(testing::caughtError<JournalProtectionError>([&] { (void)open(disk); }),
            JournalProtectionError(JournalProtectionError::Kind::keyRequired))
      << "also without a base file";
  EXPECT_EQ(disk.readFile(folder / (noteId + ".jsonl")), "QJE1:AAAA\n");
  EXPECT_THROW((void)EditJournal::openForRecovery(folder, noteId, "", nullptr, false, std::nullopt, &disk),
               std::system_error)
      << "recovery without a key needs the base file";
}

// ---- Sealed pairs ----

class SealedJournalTest : public ::testing::Test {
 protected:
  std::unique_ptr<EditJournal> open(const std::string& id = noteId) {
    return std::make_unique<EditJournal>(folder, id, key, EditJournal::Options{&disk});
  }
  std::string read(const std::string& name) { return disk.readFile(folder / name); }
  void replace(const std::string& name, const std::optional<std::string>& bytes) {
    if (disk.exists(folder / name)) disk.unlink(folder / name);
    if (bytes) disk.writeNewFile(folder / name, *bytes);
  }
  std::vector<std::string> lines(const std::string& name) {
    const std::string bytes = read(name);
    std::vector<std::string> out;
    for (const auto line : JournalCodec::completeLines(bytes)) out.emplace_back(line);
    return out;
  }

  MemoryFileSystem disk;
  std::shared_ptr<const SymmetricKey> key = std::make_shared<const SymmetricKey>(testing::keyFromSeed("notes"));
};

// A stored record opened with an independent AES-GCM under the associated
// data written out by hand, so that the format cannot drift unnoticed.
std::optional<std::string> referenceOpen(const SymmetricKey& key, std::string_view stored, std::string_view prefix,
                                         const std::string& associatedData) {
  if (!stored.starts_with(prefix)) return std::nullopt;
  const auto combined = base64::decodeStrict(stored.substr(prefix.size()));
  if (!combined || combined->size() < 28) return std::nullopt;
  const ByteView box(*combined);
  const auto opened = testing::referenceOpen(key.bytes(), box.first(12), asBytes(associatedData),
                                             box.subspan(12, box.size() - 28), box.last(16));
  if (!opened) return std::nullopt;
  return std::string(opened->begin(), opened->end());
}

std::string escapedDigest(std::string_view bytes) {
  std::string out;
  for (const char c : base64::encode(crypto::sha256(bytes))) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

TEST_F(SealedJournalTest, RecordsAreSealedUnderTheNoteBaseAndChainPosition) {
  const JournalBase base{5, "Base/text"};
  const std::vector<JournalEntry> written = {entry("a", 0, appending(9, "!")), entry("b", 1, appending(10, "?"))};
  auto journal = open();
  journal->writeBase(base);
  for (const JournalEntry& e : written) journal->append(e);

  const std::string baseBytes = read(noteId + ".base");
  EXPECT_EQ(referenceOpen(*key, baseBytes, "QJB1:", R"(["ravo.edit-journal.1",")" + noteId + R"(","base"])"),
            JournalRecords::baseJSON(base));
  const std::vector<std::string> stored = lines(noteId + ".jsonl");
  ASSERT_EQ(stored.size(), written.size());
  std::string previous;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string aad = R"(["ravo.edit-journal.1",")" + noteId + R"(","entry:)" + escapedDigest(baseBytes) + ":" +
                            std::to_string(i) + ":" + previous + R"("])";
    EXPECT_EQ(referenceOpen(*key, stored[i], "QJE1:", aad), JournalRecords::entryJSON(written[i]));
    previous = escapedDigest(stored[i]);
  }

  // The chain goes on across openings.
  journal = open();
  EXPECT_EQ(journal->base(), base);
  EXPECT_EQ(journal->entries(), written);
  journal->append(entry("c", 2, appending(11, ".")));
  journal = open();
  EXPECT_EQ(journal->entries().size(), 3u);
  auto recovery = EditJournal::openForRecovery(folder, noteId, "", key, false, std::nullopt, &disk);
  EXPECT_EQ(recovery->entries().size(), 3u);
}

TEST_F(SealedJournalTest, ATamperedPairFailsAtTheFirstAffectedRecord) {
  const std::string otherId = "0190f3c2-1a7b-7c3d-9e4f-000000000000";
  auto journal = open();
  journal->writeBase(JournalBase{1, "abc"});
  for (int i = 0; i < 3; ++i) journal->append(entry(std::to_string(i), i, appending(3 + i, "x")));
  journal.reset();
  const std::string base = read(noteId + ".base");
  const std::vector<std::string> l = lines(noteId + ".jsonl");
  {
    auto other = open(otherId);
    other->writeBase(JournalBase{1, "abc"});
    other->append(entry("0", 0, appending(3, "x")));
  }
  const std::string otherBase = read(otherId + ".base");
  const std::string otherLine = lines(otherId + ".jsonl").at(0);
  std::string rebased;
  {
    MemoryFileSystem elsewhere;
    EditJournal again(folder, noteId, key, EditJournal::Options{&elsewhere});
    again.writeBase(JournalBase{1, "abc"});
    rebased = elsewhere.readFile(folder / (noteId + ".base"));
  }
  const JournalCodec codec(noteId, key);
  const auto sealedFirst = [&](const std::string& json) {
    return codec.sealRecord(json, JournalCodec::entryPrefix,
                            JournalCodec::entryDomain(JournalCodec::recordDigest(base), 0, ""));
  };
  std::string damaged = l[1];
  damaged[10] = damaged[10] == 'A' ? 'B' : 'A';
  const std::string plainLine = JournalRecords::entryJSON(entry("p", 0, appending(3, "x")));
  const auto other = testing::keyFromSeed("other");

  auto failed = [](JournalProtectionError::Kind kind) { return JournalProtectionError(kind).description(); };
  using K = JournalProtectionError::Kind;
  struct Case {
    const char* name;
    std::optional<std::string> base;
    std::vector<std::string> lines;
    std::string outcome;  // "<n> entries" or the error's text
    const SymmetricKey* key = nullptr;
  };
  const std::vector<Case> cases = {
      {"untouched", base, l, "3 entries"},
      {"entries cut from the end (the one change the chain cannot see)", base, {l[0]}, "1 entries"},
      {"entries swapped", base, {l[1], l[0], l[2]}, failed(K::authenticationFailed)},
      {"first entry deleted", base, {l[1], l[2]}, failed(K::authenticationFailed)},
      {"entry repeated", base, {l[0], l[0], l[1]}, failed(K::authenticationFailed)},
      {"another note's entry", base, {otherLine}, failed(K::authenticationFailed)},
      {"another note's whole pair", otherBase, {otherLine}, failed(K::authenticationFailed)},
      {"base rewritten under the entries", rebased, l, failed(K::authenticationFailed)},
      {"a damaged record", base, {l[0], damaged, l[2]}, failed(K::authenticationFailed)},
      {"not Base64", base, {"QJE1:not base64!"}, failed(K::authenticationFailed)},
      {"a sealed record that is not an entry",
       base,
       {sealedFirst(R"({"v":1,"txId":"a"})")},
       failed(K::authenticationFailed)},
      {"a sealed entry of version 2",
       base,
       {sealedFirst(R"({"v":2,"txId":"a","baseRevision":0,"changeSet":[]})")},
       JournalError::unsupportedVersion(2).description()},
      {"a plain line", base, {l[0], plainLine}, failed(K::plaintextInEncryptedJournal)},
      {"a plain base", JournalRecords::baseJSON(JournalBase{1, "abc"}), l, failed(K::plaintextInEncryptedJournal)},
      {"entries without a base (chained to no base, they do not verify)", std::nullopt, l,
       failed(K::authenticationFailed)},
      {"the wrong key", base, l, failed(K::authenticationFailed), &other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    replace(noteId + ".base", c.base);
    std::string journalBytes;
    for (const std::string& line : c.lines) journalBytes += line + "\n";
    replace(noteId + ".jsonl", journalBytes);
    const auto useKey = c.key ? std::make_shared<const SymmetricKey>(*c.key) : key;
    std::string outcome;
    try {
      auto reader = EditJournal::openForRecovery(folder, noteId, "", useKey, false, std::nullopt, &disk);
      outcome = std::to_string(reader->entries().size()) + " entries";
    } catch (const JournalProtectionError& error) {
      outcome = error.description();
    } catch (const JournalError& error) {
      outcome = error.description();
    }
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(read(noteId + ".jsonl"), journalBytes) << "reading never changes the files";
  }
}

TEST_F(SealedJournalTest, EntriesFollowTheBaseTheyAreChainedTo) {
  using K = JournalProtectionError::Kind;
  auto journal = open();
  EXPECT_EQ(testing::caughtError<JournalProtectionError>([&] { journal->append(entry("a", 0, appending(0, "x"))); }),
            JournalProtectionError(K::missingBase));
  EXPECT_TRUE(journal->isEmpty());

  journal->writeBase(JournalBase{1, "one"});
  journal->append(entry("a", 0, appending(3, "x")));
  EXPECT_EQ(testing::caughtError<JournalProtectionError>([&] {
              journal->writeBase(JournalBase{2, "two"});
            }),
            JournalProtectionError(K::baseHasPendingEntries));
  EXPECT_EQ(journal->base(), (JournalBase{1, "one"}));

  journal->moveAside();
  EXPECT_EQ(testing::caughtError<JournalProtectionError>([&] { journal->append(entry("b", 0, appending(0, "y"))); }),
            JournalProtectionError(K::missingBase))
      << "a fresh journal needs its own base";
  journal->writeBase(JournalBase{2, "two"});
  journal->append(entry("b", 0, appending(3, "y")));
  journal->truncate();
  journal->writeBase(JournalBase{3, "three"});
  journal->append(entry("c", 0, appending(5, "z")));
  disk.simulatePowerLoss();

  journal = open();
  EXPECT_EQ(journal->base(), (JournalBase{3, "three"}));
  EXPECT_EQ(journal->entries().size(), 1u);
  auto setAside = EditJournal::openForRecovery(folder, noteId, ".unreplayed", key, false, std::nullopt, &disk);
  EXPECT_EQ(setAside->base(), (JournalBase{1, "one"}));
  EXPECT_EQ(setAside->entries().size(), 1u) << "a pair set aside still verifies under its own base";
}

TEST_F(SealedJournalTest, APlainPairIsNotOpenedWithAKey) {
  {
    EditJournal plain(folder, noteId, nullptr, EditJournal::Options{&disk});
    plain.writeBase(JournalBase{1, "abc"});
    plain.append(entry("a", 0, appending(3, "x")));
  }
  EXPECT_EQ(testing::caughtError<JournalProtectionError>([&] { (void)open(); }),
            JournalProtectionError(JournalProtectionError::Kind::plaintextInEncryptedJournal));
  EXPECT_EQ(read(noteId + ".jsonl").front(), '{') << "the plain pair is left as it was";
}

}  // namespace
}  // namespace ravo
