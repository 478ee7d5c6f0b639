#include <gtest/gtest.h>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Service/NoteSorting.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

TEST(SortSpecTest, OrderByClauses) {
  const std::pair<std::optional<std::string>, const char*> cases[] = {
      {std::nullopt, "n.isPinnedGlobal DESC, n.modifiedAt DESC, n.id ASC"},
      {"", "n.isPinnedGlobal DESC, n.modifiedAt DESC, n.id ASC"},
      {" , ", "n.isPinnedGlobal DESC, n.modifiedAt DESC, n.id ASC"},
      {"title", "n.titleKey DESC, n.id ASC"},
      {"title:ASC", "n.titleKey ASC, n.id ASC"},
      {"Modified:Desc, created", "n.modifiedAt DESC, n.createdAt DESC, n.id ASC"},
      {"title,title:asc", "n.titleKey DESC, n.titleKey ASC, n.id ASC"},
  };
  for (const auto& [text, clause] : cases) {
    SCOPED_TRACE(text.value_or("<none>"));
    EXPECT_EQ(SortSpec::parse(text).orderByClause(), clause);
  }
}

TEST(SortSpecTest, Refusals) {
  const std::pair<const char*, const char*> cases[] = {
      {"size", "invalid sort field: size (valid: pinned, modified, created, title)"},
      {"title:up", "invalid sort order: up (valid: asc, desc)"},
      {"title:", "invalid sort order:  (valid: asc, desc)"},
      {"title:asc:x", "invalid sort order: asc:x (valid: asc, desc)"},
      {"Size:asc", "invalid sort field: Size (valid: pinned, modified, created, title)"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(testing::expectError<AutomationError>([&] { (void)SortSpec::parse(std::string(text)); }),
              AutomationError(ErrorCode::usage, message));
  }
}

}  // namespace
}  // namespace ravo
