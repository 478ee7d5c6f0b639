#include <gtest/gtest.h>

#include <map>

#include "RavoNotesCore/Recovery/JournalFixtures.h"
#include "RavoNotesCore/Recovery/JournalRecoveryCoordinator.h"
#include "RavoNotesCore/Recovery/RecoveryMarkers.h"
#include "RavoNotesCore/Store/StoreFixture.h"
#include "TestSupport/MemoryFileSystem.h"

namespace ravo {
namespace {

using JournalRecoveryCoordinator::KeyState;
using JournalRecoveryCoordinator::Options;
using JournalRecoveryCoordinator::Report;
using testing::MemoryFileSystem;

const std::string a = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string b = "bbbbbbbb-0000-4000-8000-000000000002";

std::string describe(const Report& report) {
  std::string text = "singles:";
  for (const auto& single : report.singles) text += " " + single.sourceID.substr(0, 1) + "=" + single.note.text;
  for (const auto& variants : report.variants) {
    text += " " + variants.sourceID.substr(0, 1) + "=" + std::to_string(variants.notes.size()) + " variants";
  }
  text += " quarantine:";
  for (const std::string& name : report.quarantineFiles) text += " " + name.substr(0, 1) + name.substr(36);
  text += " keyUnavailable:" + std::to_string(report.keyUnavailableFiles.size());
  text += " key:";
  if (report.keyState) text += *report.keyState == KeyState::unlockRequired ? "unlockRequired" : "waitingForSyncKey";
  text += " uncommitted:" + std::string(report.hasUncommittedRecovery ? "yes" : "no");
  text += " failed:";
  for (const std::string& id : report.failedSourceIDs) text += " " + id.substr(0, 1);
  text += " markers:" + std::to_string(report.markerMoves.size());
  return text;
}

class CoordinatorTest : public testing::StoreTest {
 protected:
  CoordinatorTest() : journal_(paths_.journal()) { disk_.makeFolders(journal_); }
  void put(const std::string& name, const std::string& bytes) { testing::put(disk_, journal_ / name, bytes); }
  std::filesystem::path journal_;
  MemoryFileSystem disk_;
};

TEST_F(CoordinatorTest, OneReportForEveryKindOfLeftover) {
  const std::string base = testing::plainBase("t");
  const std::string journal = testing::plainJournal("t", {"!"});
  const testing::SealedPair sealed = testing::unopenablePair();
  const Note existing = make("existing");
  const std::string e = existing.id;
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    Options options;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing left", {}, {}, "singles: quarantine: keyUnavailable:0 key: uncommitted:no failed: markers:0"},
      {"an orphaned pair",
       {{a + ".jsonl", journal}, {a + ".base", base}},
       {},
       "singles: a=t! quarantine: keyUnavailable:0 key: uncommitted:no failed: markers:0"},
      {"a torn pair and a readable one",
       {{a + ".jsonl", "{"}, {a + ".base", base}, {b + ".jsonl", journal}, {b + ".base", base}},
       {},
       "singles: b=t! quarantine: a.base a.jsonl keyUnavailable:0 key: uncommitted:yes failed: markers:0"},
      {"an open note's journal",
       {{a + ".jsonl", journal}, {a + ".base", base}},
       Options{{a}, {a}, {}, false},
       "singles: quarantine: keyUnavailable:0 key: uncommitted:yes failed: markers:0"},
      {"sealed files without a key, offered for moving aside",
       {{a + ".jsonl", sealed.journal}, {a + ".base", sealed.base}},
       Options{{}, {}, {}, true},
       "singles: quarantine: a.base a.jsonl keyUnavailable:2 key:waitingForSyncKey uncommitted:yes failed: markers:0"},
      {"sealed files without a key, kept",
       {{a + ".jsonl", sealed.journal}, {a + ".base", sealed.base}},
       {},
       "singles: quarantine: keyUnavailable:0 key:waitingForSyncKey uncommitted:yes failed: markers:0"},
      {"two journals become variants",
       {{a + ".jsonl", journal}, {a + ".jsonl.unreplayed", journal}, {a + ".base", base}},
       {},
       "singles: a=2 variants quarantine: keyUnavailable:0 key: uncommitted:no failed: markers:0"},
      {"a base no pairing used is left",
       {{a + ".jsonl", journal},
        {a + ".jsonl.unreplayed", journal},
        {a + ".base", base},
        {a + ".base.unreplayed", "{"}},
       {},
       "singles: a=2 variants quarantine: keyUnavailable:0 key: uncommitted:yes failed: markers:0"},
      {"an existing note's set-aside pair",
       {{e + ".jsonl.unreplayed", journal}, {e + ".base.unreplayed", base}},
       {},
       "singles: " + e.substr(0, 1) + "=1 variants quarantine: keyUnavailable:0 key: uncommitted:no failed: markers:0"},
      {"a replay failure of an open note",
       {},
       Options{{e}, {e}, {e}, false},
       "singles: quarantine: keyUnavailable:0 key: uncommitted:yes failed: " + e.substr(0, 1) + " markers:0"},
      {"a replay failure with a damaged journal",
       {{e + ".jsonl", "{"}, {e + ".base", base}},
       Options{{}, {}, {e}, false},
       "singles: quarantine: " + e.substr(0, 1) + ".base " + e.substr(0, 1) +
           ".jsonl keyUnavailable:0 key: uncommitted:yes failed: markers:0"},
      {"a damaged marker can be moved",
       {{RecoveryMarkers::retirementName(b, ""), "{"}},
       {},
       "singles: quarantine: keyUnavailable:0 key: uncommitted:yes failed: markers:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store_.write([&](Database& db) {
      db.execute("DELETE FROM note WHERE id!=?", {e});
      db.execute("DELETE FROM setting");
    });
    disk_.removeAll(journal_);
    disk_.makeFolders(journal_);
    for (const auto& [name, bytes] : c.files) put(name, bytes);
    EXPECT_EQ(describe(JournalRecoveryCoordinator::recover(store_, nullptr, c.options, disk_)), c.expected);
  }
}

}  // namespace
}  // namespace ravo
