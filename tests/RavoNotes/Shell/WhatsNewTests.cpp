#include <gtest/gtest.h>

#include "RavoNotes/Shell/UserDefaults.h"
#include "RavoNotes/Shell/WhatsNew.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::app {
namespace {

const ReleaseNotes notes{"2.1", {{"Editing", {"Faster search"}}}};

TEST(WhatsNewTest, DecidesWhenTheNotesAreDueAndWhatIsRemembered) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    std::string running;
    bool hasNotes;
    bool newLibrary;
    bool due;
    std::optional<std::string> storedAfter;  // after the decision
  };
  const Case cases[] = {
      {"an update with notes", "2.0", "2.1", true, false, true, "2.0"},
      {"an update without notes", "2.0", "2.1", false, false, false, "2.1"},
      {"first launch, existing library", std::nullopt, "2.1", true, false, true, std::nullopt},
      {"first launch, new library", std::nullopt, "2.1", true, true, false, "2.1"},
      {"first launch, no notes", std::nullopt, "2.1", false, false, false, "2.1"},
      {"the same version written longer", "2.1", "2.1.0", true, false, false, "2.1"},
      {"a downgrade", "2.10", "2.9", true, false, false, "2.10"},
      {"a stored value that is no version", "beta", "2.1", true, false, true, "beta"},
      {"a running version that is no version", "2.0", "2.1b", true, false, false, "2.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryUserDefaults defaults;
    if (c.stored) defaults.setString(WhatsNew::lastLaunchedVersionKey, *c.stored);
    WhatsNew whatsNew(c.running, c.hasNotes ? std::optional(notes) : std::nullopt, c.newLibrary, defaults);
    EXPECT_EQ(whatsNew.isDue(), c.due);
    EXPECT_EQ(defaults.string(WhatsNew::lastLaunchedVersionKey), c.storedAfter);
    if (c.due) {
      EXPECT_EQ(whatsNew.consumeDue(), notes);
      EXPECT_FALSE(whatsNew.isDue());
      EXPECT_EQ(defaults.string(WhatsNew::lastLaunchedVersionKey), c.running) << "remembered once shown";
      EXPECT_FALSE(WhatsNew(c.running, notes, false, defaults).isDue()) << "the next launch shows nothing";
    }
  }
}

TEST(WhatsNewTest, ReadsVersions) {
  using V = std::vector<int>;
  const std::pair<const char*, std::optional<V>> cases[] = {
      {"1.2.3", V{1, 2, 3}},  {"123456", V{123456}},       {"1.2.3.4", V{1, 2, 3, 4}}, {"1.2b", std::nullopt},
      {"1..2", std::nullopt}, {"1.2.3.4.5", std::nullopt}, {"1234567", std::nullopt},  {"", std::nullopt},
      {"-1", std::nullopt},   {"１.2", std::nullopt},
  };
  for (const auto& [text, components] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(WhatsNew::versionComponents(std::string(text)), components);
  }
  EXPECT_TRUE(WhatsNew::isOlder({2, 9}, {2, 10}));
  EXPECT_FALSE(WhatsNew::isOlder({2, 1}, {2, 1, 0}));
}

TEST(ReleaseNotesTest, KeepsOnlyLevelTwoHeadingsAndPlainBullets) {
  const std::optional<ReleaseNotes> parsed = ReleaseNotes::parse(
      "3.0",
      "- Fixes\r\n# Title\n## Empty\n## Next\u2028-  Tabs and\u00A0spaces\t\n  - indented\n* star\n##Heading\n"
      "- \n### Deep\n- Last\u2029## Trailing\n");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->sections, (std::vector<ReleaseNotes::Section>{
                                  {std::nullopt, {"Fixes"}},
                                  {"Next", {"Tabs and\u00A0spaces", "Last"}},
                              }));
  EXPECT_FALSE(ReleaseNotes::parse("3.0", "## Only a heading\nSome prose.\n"));
}

TEST(ReleaseNotesTest, LoadsTheVersionsFileFromTheResources) {
  testing::TemporaryDirectory resources("release-notes");
  testing::writeText(resources / "release-notes" / "2.1.md", "## Editing\n- Faster search\n");
  testing::writeText(resources / "release-notes" / "2.2.md", std::string("- \xff\xfe broken"));
  EXPECT_EQ(ReleaseNotes::load("2.1", resources.path()), notes);
  EXPECT_FALSE(ReleaseNotes::load("2.2", resources.path())) << "not UTF-8";
  EXPECT_FALSE(ReleaseNotes::load("9.9", resources.path())) << "missing";
  EXPECT_FALSE(ReleaseNotes::load("../2.1", resources.path()));
}

TEST(UserDefaultsTest, KeepsPreferencesInAPrivateKeyFile) {
  testing::TemporaryDirectory folder("defaults");
  const std::filesystem::path path =
      KeyFileUserDefaults::defaultPath({{"XDG_CONFIG_HOME", (folder / "config").native()}}, "com.example.app");
  EXPECT_EQ(path, folder / "config" / "com.example.app" / "preferences.ini");
  {
    KeyFileUserDefaults defaults(path);
    EXPECT_FALSE(defaults.string("showsFormattingBar"));
    EXPECT_TRUE(defaults.boolean("showsFormattingBar", true));
    defaults.setBoolean("showsFormattingBar", false);
    defaults.setString("WhatsNew.lastLaunchedVersion", "2.1 =[x]\nnext");
  }
  KeyFileUserDefaults again(path);
  EXPECT_FALSE(again.boolean("showsFormattingBar", true));
  EXPECT_EQ(again.string("WhatsNew.lastLaunchedVersion"), "2.1 =[x]\nnext");
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace ravo::app
