#include <gtest/gtest.h>

#include "RavoNotesCore/Text/DecodingError.h"
#include "RavoNotesCore/Themes/Theme.h"
#include "RavoNotesCore/Themes/ThemeCatalog.h"

namespace ravo {
namespace {

TEST(ThemeColorTest, ReadsOnlyTheTwoHexForms) {
  auto white = ThemeColor::fromHex("#ffffff");
  ASSERT_TRUE(white);
  EXPECT_EQ(*white, (ThemeColor{1, 1, 1, 1}));
  for (const char* text : {"#0a84ff40", "#0A84FF40"}) {
    SCOPED_TRACE(text);
    auto color = ThemeColor::fromHex(text);
    ASSERT_TRUE(color);
    EXPECT_EQ(*color, (ThemeColor{10 / 255.0, 132 / 255.0, 1, 64 / 255.0}));
  }
  for (const char* text : {"#fff", "ffffff", "#ffffff ", "#fffffff", "#fffffg", "", "#", "#ffffffffff", "red"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ThemeColor::fromHex(text));
  }
}

Theme sampleTheme() {
  return Theme(1, "sample", "Sample", 3, ThemeAppearance::light, ThemeContrast::standard,
               ThemeSource{"p", "u", "l", "c"}, {}, {{"color-text", "#000000"}}, {{"accent", "red"}});
}

TEST(ThemeTest, EditorVariablesFollowTheEditorMap) {
  Theme theme = sampleTheme();
  EXPECT_EQ(theme.editorVariables(), (TokenMap{{"--qd-color-text", "#000000"}}));
  TokenMap editor = theme.editor();
  editor["color-tag"] = "#123456";
  theme.setEditor(editor);
  EXPECT_EQ(theme.editorVariables().at("--qd-color-tag"), "#123456");
  theme.setEditor({});
  EXPECT_TRUE(theme.editorVariables().empty());
}

TEST(ThemeTest, ShellColourIsBlackWhenMissingOrInvalid) {
  Theme theme = sampleTheme();
  EXPECT_EQ(theme.color(ShellToken::accent), (ThemeColor{0, 0, 0, 1}));
  EXPECT_EQ(theme.color(ShellToken::onAccent), (ThemeColor{0, 0, 0, 1}));
  theme.shell["on-accent"] = "#ffffff";
  EXPECT_EQ(theme.color(ShellToken::onAccent), (ThemeColor{1, 1, 1, 1}));
}

TEST(ThemeTest, SanitizeKeepsOnlyPrefixedKnownTokensWithColours) {
  TokenMap dirty = {{"--qd-color-text", "#000000"},
                    {"--qd-color-texts", "#000000"},
                    {"color-text", "#000000"},
                    {"--qd-color-bg", "#fff"},
                    {"--QD-color-bg", "#ffffff"}};
  EXPECT_EQ(ThemeSchema::sanitize(dirty), (TokenMap{{"--qd-color-text", "#000000"}}));
  EXPECT_EQ(ThemeSchema::editorTokenList().size(), 64u);
  EXPECT_EQ(ThemeSchema::shellTokens().size(), 9u);
}

TEST(ThemeTest, JSONRoundTripAndDecodingRules) {
  Theme theme = sampleTheme();
  theme.deviations.push_back({"color-text", "p", "#000001", "contrast"});
  nlohmann::json json = nlohmann::json::parse(theme.toJSON().dump());
  EXPECT_FALSE(json.contains("editorVariables"));
  EXPECT_EQ(Theme::fromJSON(json), theme);

  json.erase("deviations");
  EXPECT_TRUE(Theme::fromJSON(json).deviations.empty());
  json["deviations"] = nullptr;
  EXPECT_TRUE(Theme::fromJSON(json).deviations.empty());

  json["appearance"] = "Dark";
  EXPECT_THROW((void)Theme::fromJSON(json), DecodingError);
  json["appearance"] = "dark";
  json.erase("shell");
  try {
    (void)Theme::fromJSON(json);
    FAIL();
  } catch (const DecodingError& error) {
    EXPECT_EQ(error.kind, DecodingError::Kind::keyNotFound);
    EXPECT_EQ(error.codingPath, std::vector<std::string>{"shell"});
  }
}

TEST(ThemeTest, ColourTextCaseMattersForEquality) {
  Theme a = sampleTheme();
  Theme b = sampleTheme();
  b.setEditor({{"color-text", "#00000A"}});
  a.setEditor({{"color-text", "#00000a"}});
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace ravo
