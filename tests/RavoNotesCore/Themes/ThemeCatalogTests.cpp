#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/Themes/ThemeCatalog.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using testing::TemporaryDirectory;
using testing::writeText;

struct AppearanceLog {
  AppearanceLog() {
    log::setSink([this](log::Level level, std::string_view category, std::string_view message) {
      if (category != "appearance") return;
      std::lock_guard lock(mutex);
      lines.push_back(std::string(log::levelName(level)) + " " + std::string(message));
    });
  }
  ~AppearanceLog() { log::setSink(nullptr); }
  std::mutex mutex;
  std::vector<std::string> lines;
};

nlohmann::json themeJSON(const std::string& id, const std::string& appearance, int order = 0,
                         const std::string& contrast = "standard") {
  nlohmann::json editor = nlohmann::json::object();
  for (const std::string& token : ThemeSchema::editorTokenList()) editor[token] = "#112233";
  nlohmann::json shell = nlohmann::json::object();
  for (const std::string& token : ThemeSchema::shellTokens()) shell[token] = "#445566";
  return {{"schemaVersion", 1},
          {"id", id},
          {"name", id},
          {"order", order},
          {"appearance", appearance},
          {"contrast", contrast},
          {"source", {{"project", ""}, {"url", ""}, {"license", ""}, {"copyright", ""}}},
          {"editor", editor},
          {"shell", shell}};
}

void writeTheme(const TemporaryDirectory& folder, const std::string& file, const nlohmann::json& json) {
  writeText(folder / file, json.dump());
}

TEST(ThemeCatalogTest, ShippedThemesLoadSilently) {
  const char* source = std::getenv("RAVONOTES_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  AppearanceLog log;
  ThemeCatalog catalog = ThemeCatalog::load(std::filesystem::path(source) / "RavoNotesCore/Resources/Themes");
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
  for (std::string_view id : {ThemeCatalog::defaultLightId, ThemeCatalog::defaultDarkId,
                              ThemeCatalog::highContrastLightId, ThemeCatalog::highContrastDarkId}) {
    SCOPED_TRACE(std::string(id));
    ASSERT_NE(catalog.theme(id), nullptr);
    EXPECT_EQ(catalog.theme(id)->editor().size(), 64u);
  }
  EXPECT_EQ(catalog.theme(ThemeCatalog::highContrastDarkId)->appearance, ThemeAppearance::dark);
  EXPECT_EQ(catalog.theme(ThemeCatalog::highContrastLightId)->contrast, ThemeContrast::high);
}

TEST(ThemeCatalogTest, EmptyFolderFallsBackToTheBuiltInTheme) {
  TemporaryDirectory folder;
  AppearanceLog log;
  ThemeCatalog catalog = ThemeCatalog::load(folder.path());
  EXPECT_TRUE(catalog.all().empty());
  Theme theme = ThemeResolver::resolve(catalog, AppearanceMode::dark, false, false, "quendrel-red", "quendrel-dark");
  EXPECT_EQ(theme, ThemeResolver::builtInFallbackTheme());
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "fault default theme quendrel-red failed to load",
                           "fault default theme quendrel-red is not in the catalog",
                           "fault no dark theme loaded, using the built-in fallback theme",
                       }));
  const Theme& builtIn = ThemeResolver::builtInFallbackTheme();
  EXPECT_EQ(builtIn.editor().at("color-callout-note-border"), "#808080");
  EXPECT_EQ(builtIn.editor().at("color-code-bg"), "#ffffff00");
  EXPECT_EQ(builtIn.editor().at("highlight-dot-red"), "#000000");
  EXPECT_EQ(builtIn.editor().at("highlight-red"), "#ffffff00");
  EXPECT_EQ(builtIn.editor().at("color-popup-bg"), "#ffffff");
}

TEST(ThemeCatalogTest, FixtureFoldersGiveTheExactLogLines) {
  TemporaryDirectory folder;
  nlohmann::json base = themeJSON("quendrel-red", "light");
  base["editor"].erase("color-error");  // the default itself lacks a token: refused
  writeTheme(folder, "theme-quendrel-red.json", base);
  nlohmann::json v2 = themeJSON("future", "light");
  v2["schemaVersion"] = 2;
  writeTheme(folder, "theme-a-future.json", v2);
  nlohmann::json textVersion = themeJSON("text", "light");
  textVersion["schemaVersion"] = "1";
  writeTheme(folder, "theme-b-text.json", textVersion);
  nlohmann::json badColour = themeJSON("bad", "dark");
  badColour["editor"]["color-text"] = "black";
  badColour["editor"]["color-nonsense"] = "#000000";
  writeTheme(folder, "theme-c-bad.json", badColour);
  writeText(folder / "ignored.json", "{}");

  AppearanceLog log;
  ThemeCatalog catalog = ThemeCatalog::load(folder.path());
  EXPECT_TRUE(catalog.all().empty());
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{
                "error theme-quendrel-red.json: token color-error missing and no fallback, theme skipped",
                "fault default theme quendrel-red failed to load",
                "error theme-a-future.json: schemaVersion 2 is outside 1...1, skipped",
                "error theme-b-text.json: Type mismatch: expected integer but found string (at schemaVersion)",
                "error theme-c-bad.json: unknown token color-nonsense dropped",
                "error theme-c-bad.json: color-text is not #rrggbb[aa], dropped",
                "error theme-c-bad.json: token color-text missing and no fallback, theme skipped",
            }));
}

TEST(ThemeCatalogTest, MissingTokensFillFromTheDefaultAndDuplicatesAreDropped) {
  TemporaryDirectory folder;
  writeTheme(folder, "theme-quendrel-red.json", themeJSON("quendrel-red", "light", 5));
  nlohmann::json dark = themeJSON("quendrel-dark", "dark", 1);
  dark["editor"].erase("color-error");
  writeTheme(folder, "theme-a.json", dark);
  writeTheme(folder, "theme-b.json", themeJSON("quendrel-red", "dark"));  // the default's id: dropped
  writeTheme(folder, "theme-c.json", themeJSON("zeta", "light", 1));
  writeTheme(folder, "theme-d.json", themeJSON("zeta", "light", 0));  // sorts after c: dropped

  AppearanceLog log;
  ThemeCatalog catalog = ThemeCatalog::load(folder.path());
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "error theme-a.json: token color-error missing, filled from quendrel-red",
                           "error theme-b.json: duplicate id quendrel-red, skipped",
                           "error theme-d.json: duplicate id zeta, skipped",
                       }));
  std::vector<std::string> ids;
  for (const Theme& theme : catalog.all()) ids.push_back(theme.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"quendrel-dark", "zeta", "quendrel-red"}));
  EXPECT_EQ(catalog.theme("quendrel-dark")->editor().at("color-error"), "#112233");
}

TEST(ThemeResolverTest, PicksByModeFallsBackAndFollowsIncreasedContrast) {
  ThemeCatalog catalog(
      {Theme::fromJSON(themeJSON("quendrel-red", "light")), Theme::fromJSON(themeJSON("quendrel-dark", "dark", 1)),
       Theme::fromJSON(themeJSON("paper", "light", 2)), Theme::fromJSON(themeJSON("high-contrast", "light", 3, "high")),
       Theme::fromJSON(themeJSON("oled-black", "dark", 4, "high"))});
  struct Case {
    AppearanceMode mode;
    bool systemIsDark;
    bool increaseContrast;
    std::string light;
    std::string dark;
    std::string expected;
  };
  const Case cases[] = {
      {AppearanceMode::dark, false, false, "paper", "quendrel-dark", "quendrel-dark"},
      {AppearanceMode::system, true, false, "paper", "quendrel-dark", "quendrel-dark"},
      {AppearanceMode::system, false, false, "paper", "quendrel-dark", "paper"},
      {AppearanceMode::light, true, false, "paper", "quendrel-dark", "paper"},
      {AppearanceMode::dark, false, false, "paper", "paper", "quendrel-dark"},  // a light id is not used for dark
      {AppearanceMode::light, false, false, "gone", "quendrel-dark", "quendrel-red"},
      {AppearanceMode::light, false, true, "paper", "quendrel-dark", "high-contrast"},
      {AppearanceMode::dark, false, true, "paper", "quendrel-dark", "oled-black"},
      {AppearanceMode::dark, false, true, "paper", "oled-black", "oled-black"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(ThemeResolver::resolve(catalog, c.mode, c.systemIsDark, c.increaseContrast, c.light, c.dark).id,
              c.expected);
  }
  ThemeCatalog lightOnly({Theme::fromJSON(themeJSON("quendrel-red", "light"))});
  EXPECT_EQ(ThemeResolver::resolve(lightOnly, AppearanceMode::dark, false, true, "x", "y").id, "quendrel-red");
}

}  // namespace
}  // namespace ravo
