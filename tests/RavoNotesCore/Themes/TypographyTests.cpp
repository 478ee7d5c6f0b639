#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RavoNotesCore/Text/DecodingError.h"
#include "RavoNotesCore/Themes/TypographySettings.h"

namespace ravo {
namespace {

const std::set<std::string, std::less<>> installed = {"Inter", "Fira Code"};

TEST(TypographyTest, DefaultGivesAnEmptyEditorTypography) {
  EditorTypography typography = TypographySettings::defaultValue().editor(installed);
  EXPECT_EQ(typography, EditorTypography{});
  EXPECT_EQ(typography.toJSON().dump(), "{}");
}

TEST(TypographyTest, NumbersClampAndDefaultsBecomeAbsent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    TypographySettings settings;
    EditorTypography expected;
  };
  auto with = [](auto change) {
    TypographySettings s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"size 100", with([](auto& s) { s.fontSize = 100; }), {.fontSize = 72}},
      {"size 8", with([](auto& s) { s.fontSize = 8; }), {.fontSize = 8}},
      {"size NaN", with([&](auto& s) { s.fontSize = nan; }), {}},
      {"size 16", with([](auto& s) { s.fontSize = 16; }), {}},
      {"size 16.5", with([](auto& s) { s.fontSize = 16.5; }), {.fontSize = 16.5}},
      {"spacing -1", with([](auto& s) { s.paragraphSpacing = -1; }), {.paragraphSpacing = 0}},
      {"indent -0.5", with([](auto& s) { s.paragraphIndent = -0.5; }), {}},
      {"width 5000", with([](auto& s) { s.lineWidth = 5000; }), {.lineWidth = 4000}},
      {"height 0.5", with([](auto& s) { s.lineHeight = 0.5; }), {.lineHeight = 1}},
      {"height inf", with([&](auto& s) { s.lineHeight = inf; }), {.lineHeight = 3}},
      {"font installed", with([](auto& s) { s.fontCode = "Fira Code"; }), {.fontCode = "Fira Code"}},
      {"font missing", with([](auto& s) { s.fontText = "Comic"; }), {}},
      {"font case", with([](auto& s) { s.fontText = "inter"; }), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.settings.editor(installed), c.expected);
  }
}

TEST(TypographyTest, SettingsJSONReadsMembersOptionally) {
  auto decoded = TypographySettings::fromJSON(nlohmann::json::parse(R"({"fontSize": 20})"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->fontSize, 20);
  EXPECT_EQ(decoded->lineWidth, 720);
  EXPECT_FALSE(TypographySettings::fromJSON(nlohmann::json::parse(R"({"fontSize": "20"})")));
  EXPECT_EQ(TypographySettings::fromJSON(nlohmann::json::object()), TypographySettings::defaultValue());
  auto big = TypographySettings::fromJSON(nlohmann::json::parse(R"({"fontSize": 500})"));
  EXPECT_EQ(big->fontSize, 500);
  EXPECT_EQ(big->editor({}).fontSize, 72);
}

TEST(TypographyTest, FontFamilyValidity) {
  std::string hundred(100, 'a');
  std::string astral = std::string(98, 'a') + "\xF0\x9F\x98\x80";  // 98 + 2 units
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {{"", false},           {hundred, true},        {hundred + "a", false}, {astral, true},
                        {astral + "a", false}, {"Semi;colon", false},  {"Line\nFeed", false},  {"Quote\"", false},
                        {"Brace}", false},     {"Back\\slash", false}, {"Good Font", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EditorTypography::isValidFontFamily(c.name), c.valid);
  }
  EditorTypography typography{.fontSize = 20, .fontText = "Inter", .fontHeading = std::string(120, 'h')};
  EXPECT_EQ(typography.invalidFonts(), (std::vector<std::pair<std::string, std::size_t>>{{"fontHeading", 120}}));
  EditorTypography clean = typography.sanitized();
  EXPECT_FALSE(clean.fontHeading);
  EXPECT_EQ(clean.fontText, "Inter");
  EXPECT_EQ(clean.fontSize, 20);
}

TEST(TypographyTest, EditorTypographyJSONWritesOnlyPresentFields) {
  EditorTypography typography{.lineHeight = 1.5, .fontCode = "Mono"};
  EXPECT_EQ(typography.toJSON().dump(), R"({"lineHeight":1.5,"fontCode":"Mono"})");
  EXPECT_EQ(EditorTypography::fromJSON(nlohmann::json::parse(typography.toJSON().dump())), typography);
  EXPECT_THROW((void)EditorTypography::fromJSON(nlohmann::json::parse(R"({"fontSize":"x"})")), DecodingError);
}

}  // namespace
}  // namespace ravo
