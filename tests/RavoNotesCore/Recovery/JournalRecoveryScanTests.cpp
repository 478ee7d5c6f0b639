#include <gtest/gtest.h>

#include <map>

#include "RavoNotesCore/Recovery/JournalFixtures.h"
#include "RavoNotesCore/Recovery/JournalRecoveryScan.h"
#include "TestSupport/MemoryFileSystem.h"

namespace ravo {
namespace {

using namespace JournalRecoveryScan;
using testing::MemoryFileSystem;
using Reason = JournalQuarantineEligibility::Reason;

const std::filesystem::path folder = "/Library/Journal";

std::string describe(const Evaluation& evaluation) {
  static const char* kinds[] = {"none", "single", "loneBase", "quarantine", "variants", "existingMovedAside"};
  std::string text = "[";
  for (Blocker blocker : evaluation.blockers) text += std::string(blockerName(blocker)) + " ";
  text += "] ";
  const Disposition& disposition = evaluation.disposition;
  text += kinds[static_cast<int>(disposition.kind)];
  if (!disposition.suffix.empty()) text += "(" + disposition.suffix + ")";
  if (disposition.kind == Disposition::Kind::quarantine) {
    text += "(" + std::string(JournalQuarantineEligibility::reasonName(disposition.reason));
    for (const std::string& name : disposition.names) text += " " + name;
    text += ")";
  }
  for (const std::string& marker : evaluation.markerNames) text += " marker " + marker.substr(0, 12);
  return text;
}

class RecoveryScanTest : public ::testing::Test {
 protected:
  RecoveryScanTest() { fs_.makeFolders(folder); }
  void write(const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) testing::put(fs_, folder / name, bytes);
  }
  MemoryFileSystem fs_;
};

TEST_F(RecoveryScanTest, InventoryGroupsFilesByNoteAndCollectsMarkers) {
  EXPECT_THROW((void)inventory("/nowhere", {}, {}, fs_), std::system_error);
  EXPECT_EQ(inventory(folder, {}, {}, fs_), Snapshot{});

  write({{"E1A2.jsonl.unreplayed.2", ""},
         {"E1A2.jsonl.unreplayed.10", ""},
         {"E1A2.jsonl.unreplayed.007", ""},
         {"E1A2.base", ""},
         {"E1A2.jsonl.unreplayed.", ""},
         {"E1A2.jsonl.unreplayed.x1", ""},
         {"E1A2.jsonl.unreplayed.99999999999999999999", ""},
         {"E1A2.base.tmp", ""},
         {"A.base.jsonl", ""},
         {"A.jsonl.base", ""},
         {".jsonl", ""},
         {".DS_Store", ""},
         {"notes.txt", ""},
         {".variant-aborted-anything", ""},
         {".retirement-x.json", ""}});
  const Snapshot snapshot = inventory(folder, {"A.base"}, {"live-only"}, fs_);
  using K = File::Kind;
  const Snapshot expected{
      {
          Group{"A.base", true, false, {File{"A.base.jsonl", K::journal, ""}}},
          Group{"E1A2",
                false,
                false,
                {File{"E1A2.base", K::base, ""}, File{"E1A2.jsonl.unreplayed.007", K::journal, ".unreplayed.007"},
                 File{"E1A2.jsonl.unreplayed.10", K::journal, ".unreplayed.10"},
                 File{"E1A2.jsonl.unreplayed.2", K::journal, ".unreplayed.2"}}},
          Group{"live-only", false, true, {}},
      },
      {".retirement-x.json", ".variant-aborted-anything"}};
  EXPECT_EQ(snapshot, expected);
}

TEST_F(RecoveryScanTest, EvaluatesEachNote) {
  const std::string base = testing::plainBase("text");
  const std::string journal = testing::plainJournal("text", {" more"});
  const testing::SealedPair sealed = testing::unopenablePair();
  const std::string confirm = ".variant-confirm-" + idDigest("X") + ".json";
  const std::string retirementOfSetAside = ".retirement-" + suffixDigest("X", ".unreplayed") + ".json";
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    bool exists = false;
    bool live = false;
    bool dirty = false;
    Protection protection = Protection::unprotected;
    std::string expected;
  };
  const Case cases[] = {
      {"a missing note's pair",
       {{"X.jsonl", journal}, {"X.base", base}},
       false,
       false,
       false,
       Protection::unprotected,
       "[] single"},
      {"a set-aside pair of a missing note",
       {{"X.jsonl.unreplayed", journal}, {"X.base.unreplayed", base}},
       false,
       false,
       false,
       Protection::unprotected,
       "[] single(.unreplayed)"},
      {"only the journal is not empty",
       {{"X.jsonl", journal}, {"X.base", ""}},
       false,
       false,
       false,
       Protection::unprotected,
       "[] quarantine(damaged X.base X.jsonl)"},
      {"a journal and two bases",
       {{"X.jsonl", journal}, {"X.base", base}, {"X.base.unreplayed", base}},
       false,
       false,
       false,
       Protection::unprotected,
       "[] variants"},
      {"only the base is not empty",
       {{"X.jsonl", ""}, {"X.base", base}},
       false,
       false,
       false,
       Protection::unprotected,
       "[] loneBase"},
      {"locked notes",
       {{"X.jsonl", journal}, {"X.base", base}},
       false,
       false,
       false,
       Protection::locked,
       "[unlockRequired ] none"},
      {"waiting for the sync key",
       {{"X.jsonl", journal}, {"X.base", base}},
       false,
       false,
       false,
       Protection::waitingForSyncKey,
       "[waitingForSyncKey ] none"},
      {"unlocked without an access",
       {{"X.jsonl", journal}, {"X.base", base}},
       false,
       false,
       false,
       Protection::unlocked,
       "[unlockRequired ] none"},
      {"an existing note's current journal",
       {{"X.jsonl", journal}},
       true,
       false,
       false,
       Protection::unprotected,
       "[] none"},
      {"an existing note's set-aside pair",
       {{"X.jsonl.unreplayed", journal}, {"X.base.unreplayed", base}},
       true,
       false,
       false,
       Protection::unprotected,
       "[] existingMovedAside"},
      {"set-aside files beside an empty current journal",
       {{"X.jsonl.unreplayed", journal}, {"X.base.unreplayed", base}, {"X.jsonl", ""}},
       true,
       false,
       false,
       Protection::unprotected,
       "[ambiguous ] none"},
      {"a lone base lacking a field",
       {{"X.base", R"({"v":1,"baseText":"t"})"}},
       false,
       false,
       false,
       Protection::unprotected,
       "[] quarantine(damaged X.base)"},
      {"a lone sealed base without access",
       {{"X.base", sealed.base}},
       false,
       false,
       false,
       Protection::unprotected,
       "[waitingForSyncKey ] none"},
      {"a lone sealed base while locked",
       {{"X.base", sealed.base}},
       false,
       false,
       false,
       Protection::locked,
       "[unlockRequired ] none"},
      {"a sealed pair without access",
       {{"X.jsonl", sealed.journal}, {"X.base", sealed.base}},
       false,
       false,
       false,
       Protection::unprotected,
       "[waitingForSyncKey ] none"},
      {"a torn pair",
       {{"X.jsonl", journal.substr(0, journal.size() - 1)}, {"X.base", base}},
       false,
       false,
       false,
       Protection::unprotected,
       "[] quarantine(damaged X.base X.jsonl)"},
      {"a live session without files", {}, false, true, false, Protection::unprotected, "[activeSession ] none"},
      {"a dirty live session of a missing note",
       {{"X.jsonl", journal}, {"X.base", base}},
       false,
       true,
       true,
       Protection::waitingForSyncKey,
       "[activeSession waitingForSyncKey ] none"},
      {"a variant marker of the note",
       {{"X.jsonl", journal}, {"X.base", base}, {confirm, "{}"}},
       false,
       false,
       false,
       Protection::unprotected,
       "[pendingMarker ] none marker " + confirm.substr(0, 12)},
      {"a retirement marker of a file the note does not have",
       {{"X.jsonl", journal}, {"X.base", base}, {retirementOfSetAside, "{}"}},
       false,
       false,
       false,
       Protection::unprotected,
       "[] single"},
      {"a retirement marker of an empty set-aside file",
       {{"X.jsonl", journal}, {"X.base", base}, {"X.base.unreplayed", ""}, {retirementOfSetAside, "{}"}},
       false,
       false,
       false,
       Protection::unprotected,
       "[pendingMarker ] none marker " + retirementOfSetAside.substr(0, 12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs_.removeAll(folder);
    fs_.makeFolders(folder);
    write(c.files);
    std::set<std::string> existing, live, dirty;
    if (c.exists) existing.insert("X");
    if (c.live) live.insert("X");
    if (c.dirty) dirty.insert("X");
    const Classification classification =
        classify(inventory(folder, existing, live, fs_), folder, c.protection, nullptr, dirty, fs_);
    ASSERT_EQ(classification.groups.size(), 1u);
    EXPECT_EQ(describe(classification.groups[0]), c.expected);
  }
}

TEST_F(RecoveryScanTest, UnreadableGroupsAreUnavailableAndOthersGoOn) {
  write({{"a\\b.jsonl", "x\n"},
         {"big.base", ""},
         {"good.jsonl", testing::plainJournal("t", {"!"})},
         {"good.base", testing::plainBase("t")}});
  fs_.makeFolder(folder / "dir.jsonl");
  auto file = fs_.open(folder / "big.base", FileSystem::OpenMode::readWrite);
  file->truncate(67'108'865);
  file->close();
  const Snapshot snapshot = inventory(folder, {}, {}, fs_);
  // A group built by hand with a file of another note is malformed too.
  Snapshot tampered = snapshot;
  tampered.groups.push_back(Group{"zz", false, false, {File{"good.base", File::Kind::base, ""}}});
  std::map<std::string, std::string> results;
  for (const Evaluation& evaluation : classify(tampered, folder, Protection::unprotected, nullptr, {}, fs_).groups) {
    results[evaluation.sourceID] = describe(evaluation);
  }
  const std::map<std::string, std::string> expected = {{"a\\b", "[unavailable ] none"},
                                                       {"big", "[unavailable ] none"},
                                                       {"dir", "[unavailable ] none"},
                                                       {"good", "[] single"},
                                                       {"zz", "[unavailable ] none"}};
  EXPECT_EQ(results, expected);
}

}  // namespace
}  // namespace ravo
