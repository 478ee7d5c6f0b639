#include <gtest/gtest.h>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Service/TagNames.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using testing::expectError;

TEST(TagNamesTest, Validation) {
  EXPECT_EQ(validatedTagName("  ##work/ alpha ## "), "work/alpha");
  EXPECT_EQ(validatedTagName("multi word"), "multi word");
  EXPECT_EQ(expectError<AutomationError>([] { (void)validatedTagName(" ## "); }),
            AutomationError(ErrorCode::usage, "A tag name must not be empty"));
  EXPECT_EQ(expectError<AutomationError>([] { (void)validatedTagName("a #b"); }),
            AutomationError(ErrorCode::usage, "Invalid tag name: a #b"));
}

TEST(TagNamesTest, Lists) {
  EXPECT_EQ(parseTagList(std::nullopt), std::vector<std::string>{});
  EXPECT_EQ(parseTagList(std::string(" , #, ,work ,")), std::vector<std::string>{"work"});
}

TEST(TagNamesTest, Renames) {
  EXPECT_EQ(validateTagRename("work", "Work"), (std::pair<std::string, std::string>{"work", "Work"}));
  EXPECT_EQ(expectError<AutomationError>([] { (void)validateTagRename("work", "work/sub"); }),
            AutomationError(ErrorCode::usage, "A tag cannot be renamed into its own subtree: work -> work/sub"));
  EXPECT_EQ(expectError<AutomationError>([] { (void)validateTagRename("work", "Idea"); }),
            AutomationError(ErrorCode::usage, "#Idea is a reserved tag name"));
  EXPECT_NO_THROW((void)validateTagRename("work", "workshop"));
}

}  // namespace
}  // namespace ravo
