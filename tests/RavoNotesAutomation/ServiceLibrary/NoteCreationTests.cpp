#include <gtest/gtest.h>

#include "LibraryFixture.h"
#include "RavoNotesAutomation/Service/NoteCreation.h"
#include "TestNoteWriter.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using testing::expectError;

using testing::LibraryFixture;
using testing::TestNoteWriter;

class NoteCreationTest : public ::testing::Test {
 protected:
  AutomationService service(NoteScope scope = NoteScope::unrestricted()) {
    return AutomationService(library.database, writer, AutomationContext::isolated(testing::at(5000)), std::move(scope),
                             nullptr);
  }
  LibraryFixture library;
  std::shared_ptr<TestNoteWriter> writer = std::make_shared<TestNoteWriter>(library.database);
};

TEST(NoteTitlesTest, NormalisedTitlesAndTitleLines) {
  EXPECT_EQ(normalizedTitle(std::string(" a\r\nb\nc\rd ")), "a b c d");
  EXPECT_EQ(normalizedTitle(std::string("   ")), std::nullopt);
  EXPECT_EQ(normalizedTitle(std::nullopt), std::nullopt);
  EXPECT_EQ(textWithTitle("Plan", ""), "# Plan");
  EXPECT_EQ(textWithTitle("Plan", "# PLAN\nbody"), "# PLAN\nbody");
  EXPECT_EQ(textWithTitle("Plan", "body"), "# Plan\nbody");
  EXPECT_EQ(textWithTitle("Plan", "---\na: b\n---\nbody"), "---\na: b\n---\n# Plan\nbody");
  EXPECT_EQ(textWithTitle("Plan",
                          "\xEF\xBB\xBF"
                          "body"),
            "\xEF\xBB\xBF# Plan\nbody");
}

TEST_F(NoteCreationTest, CreatesWithTitleAndTags) {
  auto svc = service();
  const NoteRecord record = createNote(svc, {.title = "Plan", .content = "body\n", .tags = {"#work"}});
  EXPECT_EQ(record.title, "Plan");
  EXPECT_EQ(record.tags, std::vector<std::string>{"work"});
  EXPECT_NE(record.content->find("# Plan\nbody\n"), std::string::npos);
  EXPECT_NE(record.content->find("#work"), std::string::npos);
  EXPECT_EQ(createNote(svc, {.content = "", .tags = {"work"}}).content, "\n\n#work");
}

TEST_F(NoteCreationTest, IfNotExistsReturnsTheExistingNote) {
  library.addNote("old", "Plan\nbody\n");
  auto svc = service();
  EXPECT_EQ(createNote(svc, {.title = "PLAN", .content = "x", .ifNotExists = true}).id, "old");
  EXPECT_EQ(writer->calls, 0);
  EXPECT_EQ(expectError<AutomationError>([&] { (void)createNote(svc, {.title = "  ", .ifNotExists = true}); }),
            AutomationError(ErrorCode::usage, "--if-not-exists requires a title"));
  EXPECT_EQ(expectError<AutomationError>([&] { (void)createNote(svc, {.content = "x", .templateName = "T"}); }),
            AutomationError(ErrorCode::usage, "Provide content or a template, not both"));
}

TEST_F(NoteCreationTest, ScopedServersTagNewNotes) {
  auto one = service(NoteScope{{"work"}, {"work"}, {}, {}});
  EXPECT_EQ(createNote(one, {.title = "A", .content = "x"}).tags, std::vector<std::string>{"work"});
  auto two = service(NoteScope{{"work", "home"}, {"work", "home"}, {}, {}});
  EXPECT_EQ(expectError<AutomationError>([&] { (void)createNote(two, {.title = "B", .content = "x"}); }),
            AutomationError(ErrorCode::outOfScope, "Include one of the scope tags: #work, #home"));
  EXPECT_EQ(writer->calls, 1);
  EXPECT_EQ(expectError<AutomationError>([&] { (void)createFromText(one, " \n\t"); }),
            AutomationError(ErrorCode::usage, "text must not be empty"));
  EXPECT_EQ(createFromText(one, "thought").tags, std::vector<std::string>{"work"});
}

}  // namespace
}  // namespace ravo
