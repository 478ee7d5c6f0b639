#include <gtest/gtest.h>

#include <set>

#include "RavoNotesAutomation/MCP/AutomationToken.h"
#include "RavoNotesCore/Settings/Settings.h"

namespace ravo {
namespace {

TEST(AutomationToken, GeneratedTokensHaveTheFixedShape) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string token = AutomationToken::generate();
    ASSERT_EQ(token.size(), 20u) << token;
    for (std::size_t k = 0; k < token.size(); ++k) {
      const char c = token[k];
      if (k == 6 || k == 13) {
        EXPECT_EQ(c, '-') << token;
      } else {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << token;
      }
    }
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(AutomationToken, MatchesOnlyTheSameBytes) {
  struct Case {
    std::optional<std::string> presented;
    std::string stored;
    bool matches;
  };
  const Case cases[] = {
      {"ABCDEF-012345-6789AB", "ABCDEF-012345-6789AB", true},
      {"abcdef-012345-6789ab", "ABCDEF-012345-6789AB", false},
      {std::nullopt, "ABCDEF-012345-6789AB", false},
      {"", "", false},
      {"x", "", false},
      {"", "ABCDEF-012345-6789AB", false},
      {"ABCDEF-012345-6789A", "ABCDEF-012345-6789AB", false},
      {std::string("ABCDEF-012345-6789AB\0", 21), "ABCDEF-012345-6789AB", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.presented.value_or("(none)"));
    const std::optional<std::string_view> presented =
        c.presented ? std::optional<std::string_view>(*c.presented) : std::nullopt;
    EXPECT_EQ(AutomationToken::matches(presented, c.stored), c.matches);
  }
}

TEST(AutomationToken, CurrentMakesOneTokenAndRegenerateReplacesIt) {
  const Settings settings(AppDatabase::inMemory());
  EXPECT_EQ(settings.value(SettingKeys::automationToken()), "");
  const std::string first = AutomationToken::current(settings);
  EXPECT_EQ(first.size(), 20u);
  EXPECT_EQ(settings.value(SettingKeys::automationToken()), first);
  EXPECT_EQ(AutomationToken::current(settings), first);

  const std::string second = AutomationToken::regenerate(settings);
  EXPECT_NE(second, first);
  EXPECT_EQ(AutomationToken::current(settings), second);
  EXPECT_TRUE(AutomationToken::matches(second, settings.value(SettingKeys::automationToken())));
  EXPECT_FALSE(AutomationToken::matches(first, settings.value(SettingKeys::automationToken())));
}

TEST(AutomationToken, GenerationErrorText) {
  EXPECT_EQ(AutomationToken::GenerationError(-25300).description(),
            "Could not generate a random token (status -25300)");
}

}  // namespace
}  // namespace ravo
