#include <gtest/gtest.h>

#include "LibraryFixture.h"
#include "RavoNotesAutomation/Engine/ContentHash.h"
#include "RavoNotesAutomation/Service/AutomationService.h"
#include "RavoNotesAutomation/Service/NoteTextWrites.h"
#include "TestNoteWriter.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using testing::expectError;

using testing::LibraryFixture;
using testing::TestNoteWriter;

class AutomationServiceTest : public ::testing::Test {
 protected:
  AutomationService service(NoteScope scope = NoteScope::unrestricted()) {
    return AutomationService(library.database, writer, AutomationContext::isolated(testing::at(5000)), std::move(scope),
                             [](const std::string& name, const std::string&, Database&) { return name == "kept.png"; });
  }
  std::string textOf(const std::string& id) {
    return library.read(
        [&](Database& db) { return *db.fetchValue<std::string>("SELECT text FROM note WHERE id = ?", {id}); });
  }
  static AutomationService::Apply replaceWith(std::string text) {
    return [text](const Note&, const NoteSections&) { return text; };
  }

  LibraryFixture library;
  std::shared_ptr<TestNoteWriter> writer = std::make_shared<TestNoteWriter>(library.database);
};

TEST_F(AutomationServiceTest, WritesAndReportsChangedFields) {
  library.addNote("n1", "Title\nbody\n");
  auto svc = service();
  bool afterWrite = false;
  const MutationResult result = svc.modifyNote(
      NoteSelector::byId("n1"), false, nullptr, [&] { afterWrite = true; }, replaceWith("Title\nlonger body\n"));
  EXPECT_TRUE(afterWrite);
  EXPECT_EQ(textOf("n1"), "Title\nlonger body\n");
  EXPECT_EQ(result.changedFields().text(false), R"({"length":18,"modified":"1970-01-01T01:23:20Z"})");
}

TEST_F(AutomationServiceTest, SameTextAfterLineEndingNormalisationWritesNothing) {
  library.addNote("n1", "Title\nbody\n");
  auto svc = service();
  bool afterWrite = false;
  int hooks = 0;
  svc.beforeCommit = [&](int) { ++hooks; };
  const MutationResult result = svc.modifyNote(
      NoteSelector::byId("n1"), false, nullptr, [&] { afterWrite = true; }, replaceWith("Title\r\nbody\r\n"));
  EXPECT_FALSE(afterWrite);
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(writer->calls, 0);
  EXPECT_EQ(result.before, result.after);
  EXPECT_EQ(result.changedFields().text(false), "{}");
}

// Another writer that got in between the read and the write is built upon:
// the change applies to the text stored when the write runs.
TEST_F(AutomationServiceTest, AWriterThatGotInFirstIsBuiltUponNotRefused) {
  library.addNote("n1", "Title\nbody\n");
  auto svc = service();
  svc.beforeCommit = [&](int) { testing::changeBehindTheService(library, "n1", "Title\nother writer\n"); };
  (void)svc.modifyNote(NoteSelector::byId("n1"), false, nullptr, nullptr,
                       [](const Note& note, const NoteSections&) { return note.text + "mine\n"; });
  EXPECT_EQ(textOf("n1"), "Title\nother writer\nmine\n");
  EXPECT_EQ(writer->calls, 1);
}

TEST_F(AutomationServiceTest, RetrySelectsByTheResolvedIdAfterTheTitleChanged) {
  library.addNote("n1", "Plan\nbody\n");
  auto svc = service();
  svc.beforeCommit = [&](int attempt) {
    if (attempt == 0) testing::changeBehindTheService(library, "n1", "Renamed\nbody\n");
  };
  (void)svc.modifyNote(NoteSelector::byTitle("plan"), false, nullptr, nullptr,
                       [](const Note& note, const NoteSections&) { return note.text + "more\n"; });
  EXPECT_EQ(textOf("n1"), "Renamed\nbody\nmore\n");
}

TEST_F(AutomationServiceTest, StaleBaseHashIsRefusedAndWritesNothing) {
  library.addNote("n1", "Title\n# A\nold\n");
  const std::string readHash = contentHash("Title\n# A\nold\n");
  testing::changeBehindTheService(library, "n1", "Title\n# A\nchanged elsewhere\n");
  auto svc = service();
  const AutomationError error = expectError<AutomationError>([&] {
    (void)overwriteText(svc, NoteSelector::byId("n1"), std::nullopt, readHash, "Title\nmine\n",
                        AttachmentRemovalPolicy::forceFlag(false), false);
  });
  EXPECT_EQ(error, AutomationError(ErrorCode::staleHash, "The note changed since it was read. Re-read it and retry.",
                                   JSONValue::object({{"hash", contentHash("Title\n# A\nchanged elsewhere\n")}})));
  EXPECT_EQ(textOf("n1"), "Title\n# A\nchanged elsewhere\n");
  EXPECT_EQ(writer->calls, 0);

  // A section overwrite based on the whole-note hash passes.
  const auto result =
      overwriteText(svc, NoteSelector::byId("n1"), std::string("# A"), contentHash("Title\n# A\nchanged elsewhere\n"),
                    "# A\nmine", AttachmentRemovalPolicy::forceFlag(false), false);
  EXPECT_EQ(textOf("n1"), "Title\n# A\nmine\n");
  EXPECT_EQ(sectionEntryAfterWrite(result.target, textOf("n1")), (OutlineEntry{"# A", 6, 9}));
}

TEST_F(AutomationServiceTest, MissingNoteIsReportedBeforeAMalformedAddress) {
  auto svc = service();
  EXPECT_EQ(expectError<AutomationError>([&] {
              (void)appendText(svc, NoteSelector::byId("nope"), std::string(" \n "), "x", InsertPosition::end,
                               TagPosition::bottom, false);
            }).code,
            ErrorCode::noteNotFound);
  library.addNote("n1", "Title\n");
  EXPECT_EQ(expectError<AutomationError>([&] {
              (void)appendText(svc, NoteSelector::byId("n1"), std::string(" \n "), "x", InsertPosition::end,
                               TagPosition::bottom, false);
            }),
            AutomationError(ErrorCode::usage, "Address must not be empty"));
}

TEST_F(AutomationServiceTest, DroppingStoredAttachmentsNeedsConfirmation) {
  library.addNote("n1", "Title\n![](kept.png)\n![](gone.png)\n");
  // gone.png is a link to nothing: no file, and no row left for it.
  library.execute("DELETE FROM attachment WHERE noteId = 'n1' AND filename = 'gone.png'");
  auto svc = service();
  const std::vector<EditSpec> edits = {{"![](kept.png)\n", EditAction::remove()},
                                       {"![](gone.png)\n", EditAction::remove()}};
  EXPECT_EQ(
      expectError<AutomationError>([&] {
        (void)editText(svc, NoteSelector::byId("n1"), std::nullopt, edits, AttachmentRemovalPolicy::forceFlag(false),
                       false);
      }),
      AutomationError(ErrorCode::attachmentsRemoved, "Attachments would be dropped: kept.png. Pass --force to confirm.",
                      JSONValue::object({{"removed", JSONValue::array({"kept.png"})}})));
  EXPECT_EQ(writer->calls, 0);
  EXPECT_EQ(expectError<AutomationError>([&] {
              (void)editText(svc, NoteSelector::byId("n1"), std::nullopt, edits,
                             AttachmentRemovalPolicy::expecting(std::vector<std::string>{"kept.png", "gone.png"}),
                             false);
            }).code,
            ErrorCode::attachmentsRemoved);
  (void)editText(svc, NoteSelector::byId("n1"), std::nullopt, edits, AttachmentRemovalPolicy::forceFlag(true), false);
  EXPECT_EQ(textOf("n1"), "Title\n");
}

TEST_F(AutomationServiceTest, ScopeGuardRollsBackAWriteThatLeavesTheScope) {
  library.addNote("n1", "Title\n#work\nbody\n");
  auto svc = service(NoteScope{{"work"}, {"work"}, {}, {}});
  EXPECT_EQ(expectError<AutomationError>([&] {
              (void)svc.modifyNote(NoteSelector::byId("n1"), false, nullptr, nullptr, replaceWith("Title\nbody\n"));
            }),
            AutomationError(ErrorCode::outOfScope, "The change would move the note out of this server's scope"));
  EXPECT_EQ(textOf("n1"), "Title\n#work\nbody\n");
}

TEST_F(AutomationServiceTest, LeavingTheScopeAfterTheCommitKeepsTheChange) {
  library.addNote("n1", "Title\n#work\nbody\n");
  auto svc = service(NoteScope{{"work"}, {"work"}, {}, {}});
  svc.afterCommit = [&] { testing::changeBehindTheService(library, "n1", "Title\nno tag\n"); };
  EXPECT_EQ(
      expectError<AutomationError>([&] {
        (void)svc.modifyNote(NoteSelector::byId("n1"), false, nullptr, nullptr, replaceWith("Title\n#work\nnew\n"));
      }),
      AutomationError(ErrorCode::outOfScope, "The change was saved, but the note is now outside this server's scope",
                      JSONValue::object({{"committed", true}})));
  EXPECT_EQ(writer->calls, 1);
}

TEST_F(AutomationServiceTest, LockedAndReadOnlyNotesAreRefused) {
  library.addNote("n1", "Title\n");
  library.execute("UPDATE note SET isLocked = 1, isReadOnly = 1");
  auto svc = service();
  EXPECT_EQ(expectError<AutomationError>(
                [&] { (void)svc.modifyNote(NoteSelector::byId("n1"), false, nullptr, nullptr, replaceWith("x")); }),
            AutomationError(ErrorCode::noteLocked, "Note is locked: n1"));
}

TEST(AutomationServiceErrorsTest, CommittedRewrite) {
  const AutomationError rewritten = AutomationService::committed(
      AutomationError(ErrorCode::internal, "m", JSONValue::object({{"a", 1}, {"committed", false}})));
  EXPECT_EQ(rewritten.details->text(false), R"({"a":1,"committed":true})");
  EXPECT_EQ(AutomationService::committed(AutomationError(ErrorCode::busy, "m", JSONValue(3))).details->text(false),
            R"({"committed":true})");
  EXPECT_EQ(AutomationService::fromWriteError(std::make_exception_ptr(StoreError::revisionConflict(4))),
            AutomationError(ErrorCode::busy, "The note kept changing; try again"));
}

}  // namespace
}  // namespace ravo
