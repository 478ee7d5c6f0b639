#include <gtest/gtest.h>

#include <map>

#include "RavoNotesCore/LockedNotes/NotePrivacy.h"
#include "RavoNotesCore/Recovery/JournalFixtures.h"
#include "RavoNotesCore/Recovery/JournalQuarantineEligibility.h"
#include "RavoNotesCore/Store/StoreFixture.h"
#include "RavoNotesCore/Support/FileOperationError.h"
#include "TestSupport/MemoryFileSystem.h"

namespace ravo {
namespace {

using Assessment = JournalQuarantineEligibility::Assessment;
using Reason = JournalQuarantineEligibility::Reason;
using testing::MemoryFileSystem;

const std::filesystem::path folder = "/Library/Journal";
const std::string note = "0a1b2c3d-0000-4000-8000-000000000001";

Assessment eligible(Reason reason, std::vector<std::string> names) {
  return Assessment::eligibleFor(reason, std::move(names));
}
const Assessment recoverable{Assessment::Kind::recoverablePlain};
const Assessment requiresKey{Assessment::Kind::requiresKey};
const Assessment nothing{Assessment::Kind::none};

std::string describe(const Assessment& assessment) {
  static const char* kinds[] = {"none", "recoverablePlain", "requiresKey", "eligible"};
  std::string text = kinds[static_cast<int>(assessment.kind)];
  if (assessment.kind != Assessment::Kind::eligible) return text;
  text += "(" + std::string(JournalQuarantineEligibility::reasonName(assessment.reason));
  for (const std::string& name : assessment.names) text += " " + name;
  return text + ")";
}

class EligibilityTest : public ::testing::Test {
 protected:
  EligibilityTest() { fs_.makeFolders(folder); }
  void write(const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) testing::put(fs_, folder / name, bytes);
  }
  Assessment assess() { return JournalQuarantineEligibility::assess(note, folder, nullptr, fs_); }

  MemoryFileSystem fs_;
};

TEST_F(EligibilityTest, VerdictsWithoutAKey) {
  const std::string base = testing::plainBase("text");
  const std::string journal = testing::plainJournal("text", {" one", " two"});
  const std::string other = testing::plainBase("other");  // the journal does not apply to it
  const testing::SealedPair sealed = testing::unopenablePair();
  const std::string n = note;
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    Assessment expected;
  };
  const Case cases[] = {
      {"no file of the note", {{"another.jsonl", journal}, {"notes.txt", ""}}, nothing},
      {"only a temporary base", {{n + ".base.tmp", base}}, nothing},
      {"a pair that replays", {{n + ".jsonl", journal}, {n + ".base", base}}, recoverable},
      {"an empty journal has nothing to replay",
       {{n + ".jsonl", ""}, {n + ".base", base}},
       eligible(Reason::damaged, {n + ".base", n + ".jsonl"})},
      {"a journal without its last line end",
       {{n + ".jsonl", journal.substr(0, journal.size() - 1)}, {n + ".base", base}},
       eligible(Reason::damaged, {n + ".base", n + ".jsonl"})},
      {"a base of another version",
       {{n + ".jsonl", journal}, {n + ".base", R"({"v":2,"storeRevision":1,"baseText":"text"})"}},
       eligible(Reason::damaged, {n + ".base", n + ".jsonl"})},
      {"a journal alone", {{n + ".jsonl", journal}}, eligible(Reason::ambiguous, {n + ".jsonl"})},
      {"a base alone", {{n + ".base", base}}, eligible(Reason::ambiguous, {n + ".base"})},
      {"suffixes differ, the pair replays", {{n + ".jsonl", journal}, {n + ".base.unreplayed", base}}, recoverable},
      {"suffixes differ, nothing replays",
       {{n + ".jsonl", journal}, {n + ".base.unreplayed", other}},
       eligible(Reason::ambiguous, {n + ".base.unreplayed", n + ".jsonl"})},
      {"four combinations replay",
       {{n + ".jsonl", journal},
        {n + ".jsonl.unreplayed.-1", journal},
        {n + ".base", base},
        {n + ".base.unreplayed.+2", base}},
       recoverable},
      {"five combinations replay",
       {{n + ".jsonl", journal},
        {n + ".base", base},
        {n + ".base.unreplayed", base},
        {n + ".base.unreplayed.1", base},
        {n + ".base.unreplayed.2", base},
        {n + ".base.unreplayed.3", base}},
       eligible(Reason::ambiguous, {n + ".base", n + ".base.unreplayed", n + ".base.unreplayed.1",
                                    n + ".base.unreplayed.2", n + ".base.unreplayed.3", n + ".jsonl"})},
      {"unaccepted suffixes are ignored",
       {{n + ".jsonl", journal},
        {n + ".base", base},
        {n + ".jsonl.unreplayed.x", "junk"},
        {n + ".jsonl.unreplayed.", "x"}},
       recoverable},
      {"a sealed pair needs the key", {{n + ".jsonl", sealed.journal}, {n + ".base", sealed.base}}, requiresKey},
      {"a sealed base alone", {{n + ".base", sealed.base}}, requiresKey},
      {"a plain base with a sealed line", {{n + ".jsonl", sealed.journal}, {n + ".base", base}}, requiresKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs_.removeAll(folder);
    fs_.makeFolders(folder);
    write(c.files);
    EXPECT_EQ(describe(assess()), describe(c.expected));
  }
}

TEST_F(EligibilityTest, RefusesWhatCannotBeRead) {
  for (const std::string& id : std::vector<std::string>{"", ".hidden", "a/b", "a\\b", std::string("a\0b", 3)}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(testing::kindThrown<FileOperationError>(
                  [&] { (void)JournalQuarantineEligibility::assessFiles(id, folder, {id + ".jsonl"}, nullptr, fs_); }),
              FileOperationError::Kind::readInvalidFileName);
  }
  fs_.makeFolder(folder / (note + ".jsonl"));
  EXPECT_EQ(testing::kindThrown<FileOperationError>([&] { (void)assess(); }), FileOperationError::Kind::readNoSuchFile);
  fs_.removeFolder(folder / (note + ".jsonl"));

  testing::put(fs_, folder / (note + ".base"), std::string(67'108'865, 'x'));
  EXPECT_EQ(testing::kindThrown<FileOperationError>([&] { (void)assess(); }), FileOperationError::Kind::readTooLarge);
  auto file = fs_.open(folder / (note + ".base"), FileSystem::OpenMode::readWrite);
  file->truncate(67'108'864);
  file->close();
  EXPECT_EQ(assess(), eligible(Reason::ambiguous, {note + ".base"})) << "exactly 64 MiB is read";
}

TEST_F(EligibilityTest, MovedAsideNamesMustBeExactlyTheSetAsideFiles) {
  const std::string n = note;
  write({{n + ".jsonl.unreplayed", testing::plainJournal("a", {"b"})},
         {n + ".base.unreplayed", testing::plainBase("a")},
         {n + ".jsonl", ""}});
  auto movedAside = [&](std::vector<std::string> names) {
    return JournalQuarantineEligibility::assessMovedAside(note, folder, names, nullptr, fs_);
  };
  EXPECT_EQ(movedAside({n + ".base.unreplayed", n + ".jsonl.unreplayed"}), recoverable);
  for (const std::vector<std::string>& names : std::vector<std::vector<std::string>>{
           {}, {n + ".jsonl"}, {n + ".base.unreplayed", n + ".base.unreplayed"}, {n + ".base.unreplayed.x"}}) {
    EXPECT_EQ(testing::kindThrown<FileOperationError>([&] { (void)movedAside(names); }),
              FileOperationError::Kind::readInvalidFileName);
  }
  EXPECT_EQ(testing::kindThrown<FileOperationError>([&] { (void)movedAside({n + ".base.unreplayed"}); }),
            FileOperationError::Kind::readUnknown)
      << "the folder holds a set-aside file the caller did not see";
}

// With the notes key at hand, sealed pairs are verified record by record.
class SealedEligibilityTest : public testing::StoreTest {};

TEST_F(SealedEligibilityTest, VerdictsWithTheNotesKey) {
  const std::shared_ptr<LockedNoteAccess> access = NotePrivacy(store_).setPassword("password", std::nullopt);
  const SymmetricKey key = access->journalKey();
  const std::optional<testing::SealedPair> sealed = testing::sealedPair(note, key, "text", {" one", " two"});
  const testing::SealedPair foreign =
      testing::sealedPair(note, SymmetricKey::generate(), "text", {" one"}).value_or(testing::unopenablePair());
  const testing::SealedPair otherNote =
      testing::sealedPair("another-note", key, "text", {" one"}).value_or(testing::unopenablePair());
  // Where this build cannot seal, records that open under no key stand in;
  // only the verifying pair is then left out.
  const testing::SealedPair good = sealed.value_or(testing::unopenablePair());
  const std::string plainBase = testing::plainBase("text");
  const std::string plainLine = testing::plainJournal("text", {"!"});
  const std::string n = note;
  const std::vector<std::string> pair = {n + ".base", n + ".jsonl"};
  struct Case {
    const char* name;
    std::string base;
    std::string journal;
    Assessment expected;
  };
  const Case cases[] = {
      {"a pair that verifies", good.base, good.journal, requiresKey},
      {"a pair sealed under another key", foreign.base, foreign.journal, eligible(Reason::damaged, pair)},
      {"a pair of another note", otherNote.base, otherNote.journal, eligible(Reason::damaged, pair)},
      {"a sealed base with an empty journal", good.base, "", eligible(Reason::damaged, pair)},
      {"a torn sealed line", good.base, good.journal.substr(0, good.journal.size() - 1),
       eligible(Reason::damaged, pair)},
      {"lines out of order", good.base,
       good.journal.substr(good.journal.find('\n') + 1) + good.journal.substr(0, good.journal.find('\n') + 1),
       eligible(Reason::damaged, pair)},
      {"a sealed base with a plain line", good.base, plainLine, eligible(Reason::mixed, pair)},
      {"a plain base with a sealed line", plainBase, good.journal, eligible(Reason::mixed, pair)},
      {"a torn plain line after sealed ones", good.base, good.journal + "{\"v\":1", eligible(Reason::mixed, pair)},
  };
  const std::filesystem::path journalFolder = paths_.journal();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!sealed && c.expected == requiresKey) continue;
    testing::put(realFileSystem(), journalFolder / (n + ".base"), c.base);
    testing::put(realFileSystem(), journalFolder / (n + ".jsonl"), c.journal);
    EXPECT_EQ(describe(JournalQuarantineEligibility::assess(note, journalFolder, access.get())), describe(c.expected));
  }

  const std::filesystem::path elsewhere = paths_.root() / "Elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::copy(journalFolder / (n + ".base"), elsewhere / (n + ".base"));
  EXPECT_EQ(testing::kindThrown<NotePrivacyError>(
                [&] { (void)JournalQuarantineEligibility::assess(note, elsewhere, access.get()); }),
            NotePrivacyError::Kind::accessRevoked)
      << "another folder than the library's journal folder";
  access->revoke();
  EXPECT_EQ(testing::kindThrown<NotePrivacyError>(
                [&] { (void)JournalQuarantineEligibility::assess(note, journalFolder, access.get()); }),
            NotePrivacyError::Kind::accessRevoked);
}

}  // namespace
}  // namespace ravo
