#include <gtest/gtest.h>

#include "RavoNotesAutomation/CommandLine/CommandLineParser.h"
#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Service/NoteScope.h"
#include "RavoNotesAutomation/Service/NoteSelector.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/LibraryBuilder.h"

namespace ravo {
namespace {

using testing::expectError;

NoteScope::Options commandWith(std::vector<ParsedCommand::Occurrence> occurrences) {
  ParsedCommand command;
  command.ordered = std::move(occurrences);
  return {command.value("--only-tags"), command.value("--exclude-tags")};
}

TEST(NoteSelectorTest, FromArguments) {
  EXPECT_EQ(NoteSelector::fromArguments(std::string("abc"), std::nullopt), NoteSelector::byId("abc"));
  EXPECT_EQ(NoteSelector::fromArguments(std::nullopt, std::string("")), NoteSelector::byTitle(""));
  EXPECT_EQ(expectError<AutomationError>([] { (void)NoteSelector::fromArguments(std::string("a"), std::string("")); }),
            AutomationError(ErrorCode::usage, "Provide note ID or title, not both"));
  EXPECT_EQ(expectError<AutomationError>([] { (void)NoteSelector::fromArguments(std::nullopt, std::nullopt); }),
            AutomationError(ErrorCode::usage, "Note ID or title is required"));
}

TEST(NoteScopeTest, SqlFilterSelectsTheNotesInsideTheScope) {
  testing::LibraryBuilder library(Date(std::chrono::seconds(1'700'000'000)));
  const std::string work = library.addNote("Work\n#work");
  const std::string nested = library.addNote("Nested\n#home/garden");
  const std::string secret = library.addNote("Secret\n#work #secret/deep");
  const std::string other = library.addNote("Other\n#workshop");
  const std::string bare = library.addNote("Bare");
  const auto selected = [&](const NoteScope& scope) {
    const auto filter = scope.sqlFilter("n");
    const StatementArguments arguments(filter.arguments.begin(), filter.arguments.end());
    return library.database().pool()->read([&](Database& db) {
      return db.fetchValues<std::string>("SELECT n.id FROM note n WHERE " + filter.condition + " ORDER BY n.title",
                                         arguments);
    });
  };
  EXPECT_EQ(selected(NoteScope::unrestricted()), (std::vector<std::string>{bare, nested, other, secret, work}));
  NoteScope scope{{"work", "home"}, {"work", "home"}, {"secret"}, {"secret"}};
  EXPECT_EQ(selected(scope), (std::vector<std::string>{nested, work}));
}

TEST(NoteScopeTest, FromOptionsAndEnvironment) {
  const std::map<std::string, std::string> environment = {{"RAVONOTES_MCP_ONLY_TAGS", "env"},
                                                          {"QUENDREL_MCP_EXCLUDE_TAGS", "old"}};
  NoteScope scope = NoteScope::fromOptions(commandWith({{"--only-tags", "Work, work,#home#"}}), environment);
  EXPECT_EQ(scope.onlyNames, (std::vector<std::string>{"Work", "home"}));
  EXPECT_EQ(scope.onlyKeys, (std::vector<std::string>{"work", "home"}));
  EXPECT_EQ(scope.excludeNames, (std::vector<std::string>{"old"}));

  scope = NoteScope::fromOptions(commandWith({}), environment);
  EXPECT_EQ(scope.onlyNames, (std::vector<std::string>{"env"}));

  EXPECT_EQ(expectError<AutomationError>([&] {
              (void)NoteScope::fromOptions(commandWith({{"--only-tags", ",#, "}}), {});
            }),
            AutomationError(ErrorCode::usage, "--only-tags names no tag; name at least one tag or leave it out"));
  EXPECT_EQ(
      expectError<AutomationError>([&] {
        (void)NoteScope::fromOptions(commandWith({}), {{"RAVONOTES_MCP_ONLY_TAGS", ""}});
      }),
      AutomationError(ErrorCode::usage, "RAVONOTES_MCP_ONLY_TAGS names no tag; name at least one tag or leave it out"));
  EXPECT_TRUE(NoteScope::fromOptions(commandWith({}), {}) == NoteScope::unrestricted());
}

TEST(NoteScopeTest, TagsForNewNotes) {
  const NoteScope one{{"work"}, {"work"}, {}, {}};
  EXPECT_EQ(one.tagsForNewNote({}, {"x"}), (std::vector<std::string>{"x", "work"}));
  EXPECT_EQ(one.tagsForNewNote({"Work/alpha"}, {"x"}), (std::vector<std::string>{"x"}));
  EXPECT_EQ(one.tagsForNewNote({"workshop"}, {}), (std::vector<std::string>{"work"}));
  const NoteScope two{{"work", "home"}, {"work", "home"}, {}, {}};
  EXPECT_EQ(expectError<AutomationError>([&] { (void)two.tagsForNewNote({}, {}); }),
            AutomationError(ErrorCode::outOfScope, "Include one of the scope tags: #work, #home"));
  EXPECT_EQ(NoteScope::unrestricted().tagsForNewNote({}, {"a"}), (std::vector<std::string>{"a"}));
}

TEST(NoteScopeTest, TagChangesThatTouchTheScope) {
  const NoteScope scope{{"work/projects"}, {"work/projects"}, {}, {}};
  for (const char* path : {"work", "work/projects", "work/projects/alpha"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(expectError<AutomationError>([&] { scope.checkTagChange({{path, path}}); }).code, ErrorCode::outOfScope);
  }
  EXPECT_EQ(expectError<AutomationError>([&] {
              scope.checkTagChange({{"work", "work"}});
            }).message,
            "The tag #work defines or contains this server's scope and cannot be changed");
  EXPECT_NO_THROW(scope.checkTagChange({{"home", "home"}, {"workshop", "workshop"}}));
}

}  // namespace
}  // namespace ravo
