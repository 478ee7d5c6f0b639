#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RavoNotesCore/Settings/SettingKey.h"
#include "RavoNotesCore/Settings/SettingsSnapshot.h"

namespace ravo {
namespace {

TEST(SettingKeyTest, DefaultsOfEveryKey) {
  EXPECT_EQ(SettingKeys::hideMarkdown().defaultValue, true);
  EXPECT_EQ(SettingKeys::tagPosition().defaultValue, TagPosition::bottom);
  EXPECT_EQ(SettingKeys::noteSort().defaultValue, NoteSort::modifiedDescending);
  EXPECT_EQ(SettingKeys::showNoteCounts().defaultValue, true);
  EXPECT_EQ(SettingKeys::bearCLIPath().defaultValue, "/Applications/Bear.app/Contents/MacOS/bearcli");
  EXPECT_EQ(SettingKeys::pullFromBearAtLaunch().defaultValue, false);
  EXPECT_EQ(SettingKeys::autocomplete().defaultValue, true);
  EXPECT_EQ(SettingKeys::autoSortTodos().defaultValue, false);
  EXPECT_EQ(SettingKeys::showHeadingLevels().defaultValue, true);
  EXPECT_EQ(SettingKeys::startNoteTemplate().defaultValue, "");
  EXPECT_EQ(SettingKeys::typewriterMode().defaultValue, false);
  EXPECT_EQ(SettingKeys::keepTagsOnExport().defaultValue, true);
  EXPECT_EQ(SettingKeys::appearanceMode().defaultValue, AppearanceMode::system);
  EXPECT_EQ(SettingKeys::lightTheme().defaultValue, "quendrel-red");
  EXPECT_EQ(SettingKeys::darkTheme().defaultValue, "quendrel-dark");
  EXPECT_EQ(SettingKeys::typography().defaultValue, TypographySettings::defaultValue());
  EXPECT_EQ(SettingKeys::editorZoom().defaultValue, 1.0);
  EXPECT_EQ(SettingKeys::hideSubtagNotes().defaultValue, false);
  EXPECT_EQ(SettingKeys::hideAttachmentPreviews().defaultValue, false);
  EXPECT_EQ(SettingKeys::useTouchIDForNotes().defaultValue, false);
  EXPECT_EQ(SettingKeys::appLockEnabled().defaultValue, false);
  EXPECT_EQ(SettingKeys::noteRelockDelay().defaultValue, 0);
  EXPECT_EQ(SettingKeys::appLockDelay().defaultValue, 300);
  EXPECT_EQ(SettingKeys::automationToken().defaultValue, "");
  const TypographySettings& typography = TypographySettings::defaultValue();
  EXPECT_EQ(typography.fontText, "");
  EXPECT_EQ(typography.fontSize, 16);
  EXPECT_EQ(typography.lineHeight, 1.6);
  EXPECT_EQ(typography.lineWidth, 720);
  EXPECT_EQ(typography.paragraphSpacing, 0.4);
  EXPECT_EQ(typography.paragraphIndent, 0);
}

TEST(SettingKeyTest, KeyNamesAreTheSnapshotFieldNames) {
  std::vector<std::string> names;
  (void)SettingsSnapshot::read([&](const auto& key) {
    names.push_back(key.name);
    return key.defaultValue;
  });
  EXPECT_EQ(names, (std::vector<std::string>{"hideMarkdown", "tagPosition", "noteSort", "showNoteCounts", "bearCLIPath",
                                             "pullFromBearAtLaunch", "autocomplete", "autoSortTodos",
                                             "showHeadingLevels", "startNoteTemplate", "typewriterMode",
                                             "keepTagsOnExport", "appearanceMode", "lightTheme", "darkTheme",
                                             "typography", "editorZoom", "hideSubtagNotes", "hideAttachmentPreviews"}));
  SettingsSnapshot defaults = SettingsSnapshot::defaults();
  EXPECT_TRUE(defaults.hideMarkdown);
  EXPECT_EQ(defaults.darkTheme, "quendrel-dark");
  EXPECT_EQ(defaults, SettingsSnapshot::defaults());
  SettingsSnapshot changed = defaults;
  changed.typography.fontSize = 18;
  EXPECT_FALSE(changed == defaults);
}

TEST(SettingKeyTest, DecodingStoredText) {
  EXPECT_EQ(SettingKeys::hideMarkdown().decode("false"), false);
  EXPECT_EQ(SettingKeys::hideMarkdown().decode("\"false\""), std::nullopt);
  EXPECT_EQ(SettingKeys::hideMarkdown().decode("0"), std::nullopt);
  EXPECT_EQ(SettingKeys::hideMarkdown().decode("not json"), std::nullopt);
  EXPECT_EQ(SettingKeys::hideMarkdown().decode(""), std::nullopt);
  EXPECT_EQ(SettingKeys::tagPosition().decode("\"top\""), TagPosition::top);
  EXPECT_EQ(SettingKeys::tagPosition().decode("\"Top\""), std::nullopt);
  EXPECT_EQ(SettingKeys::noteSort().decode("\"titleDescending\""), NoteSort::titleDescending);
  EXPECT_EQ(SettingKeys::noteSort().decode("\"byTitle\""), std::nullopt);
  EXPECT_EQ(SettingKeys::appearanceMode().decode("\"dark\""), AppearanceMode::dark);
  EXPECT_EQ(SettingKeys::appearanceMode().decode("\"Dark\""), std::nullopt);
  EXPECT_EQ(SettingKeys::noteRelockDelay().decode("60"), 60);
  EXPECT_EQ(SettingKeys::noteRelockDelay().decode("60.0"), 60);
  EXPECT_EQ(SettingKeys::noteRelockDelay().decode("60.5"), std::nullopt);
  EXPECT_EQ(SettingKeys::noteRelockDelay().decode("true"), std::nullopt);
  EXPECT_EQ(SettingKeys::noteRelockDelay().decode("\"60\""), std::nullopt);
  EXPECT_EQ(SettingKeys::editorZoom().decode("2"), 2.0);
  EXPECT_EQ(SettingKeys::editorZoom().decode("1.25"), 1.25);
  EXPECT_EQ(SettingKeys::editorZoom().decode("true"), std::nullopt);
  EXPECT_EQ(SettingKeys::lightTheme().decode("\"solar\""), "solar");
  EXPECT_EQ(SettingKeys::lightTheme().decode("7"), std::nullopt);
}

TEST(SettingKeyTest, TypographyDecodesMemberByMember) {
  TypographySettings expected = TypographySettings::defaultValue();
  expected.fontSize = 18;
  EXPECT_EQ(SettingKeys::typography().decode(R"({"fontSize":18})"), expected);
  EXPECT_EQ(SettingKeys::typography().decode(R"({"fontSize":18,"fontText":null,"extra":[1]})"), expected);
  EXPECT_EQ(SettingKeys::typography().decode(R"({"fontSize":"18"})"), std::nullopt);
  EXPECT_EQ(SettingKeys::typography().decode(R"({"fontText":3})"), std::nullopt);
  EXPECT_EQ(SettingKeys::typography().decode("[]"), std::nullopt);
  TypographySettings unclamped = TypographySettings::defaultValue();
  unclamped.fontSize = 4000;
  unclamped.fontCode = "Menlo";
  EXPECT_EQ(SettingKeys::typography().decode(SettingKeys::typography().encode(unclamped)), unclamped);
  nlohmann::json written = nlohmann::json::parse(SettingKeys::typography().encode(unclamped));
  EXPECT_EQ(written.size(), 8u);
}

TEST(SettingKeyTest, EncodingRoundTripsAndRefusesValuesWithoutJSONForm) {
  EXPECT_EQ(SettingKeys::hideMarkdown().encode(false), "false");
  EXPECT_EQ(SettingKeys::noteSort().encode(NoteSort::createdAscending), "\"createdAscending\"");
  EXPECT_EQ(SettingKeys::appLockDelay().encode(900), "900");
  EXPECT_EQ(SettingKeys::editorZoom().decode(SettingKeys::editorZoom().encode(1.1)), 1.1);
  EXPECT_EQ(SettingKeys::lightTheme().decode(SettingKeys::lightTheme().encode("caf\u00e9 \"x\"\n/")),
            "caf\u00e9 \"x\"\n/");
  for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW((void)SettingKeys::editorZoom().encode(bad), SettingsError);
    TypographySettings typography = TypographySettings::defaultValue();
    typography.lineHeight = bad;
    EXPECT_THROW((void)SettingKeys::typography().encode(typography), SettingsError);
  }
  EXPECT_THROW((void)SettingKeys::lightTheme().encode("\xff\xfe"), SettingsError);
  try {
    (void)SettingKeys::editorZoom().encode(std::nan(""));
  } catch (const SettingsError& error) {
    EXPECT_EQ(error.key, "editorZoom");
  }
}

}  // namespace
}  // namespace ravo
