#include "RavoNotesCore/Themes/ThemeCatalog.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/Text/DecodingError.h"
#include "RavoNotesCore/Text/JSONReader.h"

namespace ravo {
namespace {

const log::Logger& logger() {
  static const log::Logger instance("appearance");
  return instance;
}

std::string defaultFileName() {
  return "theme-" + std::string(ThemeCatalog::defaultLightId) + ".json";
}

std::optional<std::string> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return bytes.str();
}

std::vector<std::filesystem::path> themeFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.rfind("theme-", 0) == 0 && it->path().extension() == ".json") files.push_back(it->path());
  }
  sortByLastPathComponent(files);
  return files;
}

void sortInCatalogOrder(std::vector<Theme>& themes) {
  std::stable_sort(themes.begin(), themes.end(), [](const Theme& a, const Theme& b) {
    if (a.order != b.order) return a.order < b.order;
    return a.id < b.id;
  });
}

std::string decodingText(const std::exception& error) {
  if (const auto* decoding = dynamic_cast<const DecodingError*>(&error)) {
    std::string path = decoding->pathText();
    return path.empty() ? decoding->description() : decoding->description() + " (at " + path + ")";
  }
  return std::string("The data is not valid JSON: ") + error.what();
}

const Theme* findTheme(const std::vector<Theme>& themes, std::string_view id, std::optional<ThemeAppearance> wanted) {
  for (const Theme& theme : themes) {
    if (theme.id == id && (!wanted || theme.appearance == *wanted)) return &theme;
  }
  return nullptr;
}

std::string builtInEditorColour(std::string_view token) {
  auto endsWith = [&](std::string_view suffix) {
    return token.size() >= suffix.size() && token.substr(token.size() - suffix.size()) == suffix;
  };
  if (token == "color-bg" || token == "color-popup-bg") return "#ffffff";
  if (token == "color-selection") return "#0a84ff40";
  if (token == "color-popup-selected-bg") return "#0a84ff33";
  if (token == "color-search-match" || token == "color-search-match-current") return "#ffd60a73";
  if (token == "color-shadow") return "#00000033";
  if (token == "color-rule" || token == "color-quote-bar") return "#80808080";
  if (endsWith("-border")) return "#808080";
  if (endsWith("-bg")) return "#ffffff00";
  if (token.rfind("highlight", 0) == 0) {
    return token.find("dot") != std::string_view::npos ? "#000000" : "#ffffff00";
  }
  return "#000000";
}

}  // namespace

ThemeCatalog::ThemeCatalog(std::vector<Theme> themes) : themes_(std::move(themes)) {
  sortInCatalogOrder(themes_);
}

void sortByLastPathComponent(std::vector<std::filesystem::path>& paths) {
  std::sort(paths.begin(), paths.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.filename().string() < b.filename().string();
  });
}

std::optional<TokenMap> ThemeCatalog::validateTokens(const TokenMap& map,
                                                     const std::set<std::string, std::less<>>& allowed,
                                                     const TokenMap* fallback, std::string_view fileName) {
  const std::string file(fileName);
  TokenMap result;
  for (const auto& [token, value] : map) {
    if (!allowed.contains(token)) {
      logger().error(file + ": unknown token " + token + " dropped");
    } else if (!ThemeColor::fromHex(value)) {
      logger().error(file + ": " + token + " is not #rrggbb[aa], dropped");
    } else {
      result.emplace(token, value);
    }
  }
  for (const std::string& token : allowed) {  // a std::set iterates in ascending order
    if (result.contains(token)) continue;
    auto filled = fallback ? fallback->find(token) : TokenMap::const_iterator{};
    if (fallback && filled != fallback->end()) {
      logger().error(file + ": token " + token + " missing, filled from " + std::string(defaultLightId));
      result.emplace(token, filled->second);
    } else {
      logger().error(file + ": token " + token + " missing and no fallback, theme skipped");
      return std::nullopt;
    }
  }
  return result;
}

std::optional<Theme> ThemeCatalog::parseThemeFile(std::string_view bytes, const Theme* fallback,
                                                  std::string_view fileName) {
  const std::string file(fileName);
  nlohmann::json document;
  std::int64_t version = 0;
  try {
    document = nlohmann::json::parse(bytes);
    JSONReader header(document);
    version = header.integer("schemaVersion");
  } catch (const std::exception& error) {
    logger().error(file + ": " + decodingText(error));
    return std::nullopt;
  }
  if (version < 1 || version > Theme::currentSchemaVersion) {
    logger().error(file + ": schemaVersion " + std::to_string(version) + " is outside 1..." +
                   std::to_string(Theme::currentSchemaVersion) + ", skipped");
    return std::nullopt;
  }
  std::optional<Theme> theme;
  try {
    theme = Theme::fromJSON(document);
  } catch (const std::exception& error) {
    logger().error(file + ": " + decodingText(error));
    return std::nullopt;
  }
  auto editor =
      validateTokens(theme->editor(), ThemeSchema::editorTokens(), fallback ? &fallback->editor() : nullptr, fileName);
  if (!editor) return std::nullopt;
  auto shell =
      validateTokens(theme->shell, ThemeSchema::shellTokens(), fallback ? &fallback->shell : nullptr, fileName);
  if (!shell) return std::nullopt;
  theme->setEditor(std::move(*editor));
  theme->shell = std::move(*shell);
  return theme;
}

ThemeCatalog ThemeCatalog::load(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files = themeFiles(folder);
  const std::string defaultName = defaultFileName();
  std::optional<Theme> defaultTheme;
  auto defaultFile = std::find_if(files.begin(), files.end(),
                                  [&](const std::filesystem::path& p) { return p.filename() == defaultName; });
  if (defaultFile != files.end()) {
    if (auto bytes = readBytes(*defaultFile)) defaultTheme = parseThemeFile(*bytes, nullptr, defaultName);
  }
  if (!defaultTheme) logger().fault("default theme " + std::string(defaultLightId) + " failed to load");

  std::vector<Theme> themes;
  if (defaultTheme) themes.push_back(*defaultTheme);
  for (const std::filesystem::path& path : files) {
    std::string name = path.filename().string();
    if (name == defaultName) continue;
    auto bytes = readBytes(path);
    if (!bytes) continue;
    std::optional<Theme> theme = parseThemeFile(*bytes, defaultTheme ? &*defaultTheme : nullptr, name);
    if (!theme) continue;
    if (findTheme(themes, theme->id, std::nullopt)) {
      logger().error(name + ": duplicate id " + theme->id + ", skipped");
      continue;
    }
    themes.push_back(std::move(*theme));
  }
  return ThemeCatalog(std::move(themes));
}

std::filesystem::path ThemeCatalog::resourceFolder() {
  if (const char* folder = std::getenv(folderEnvironmentKey); folder && *folder) return folder;
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path("Themes") : executable.parent_path() / "Themes";
}

const ThemeCatalog& ThemeCatalog::shared() {
  static const ThemeCatalog catalog = load(resourceFolder());
  return catalog;
}

std::vector<Theme> ThemeCatalog::themes(ThemeAppearance appearance) const {
  std::vector<Theme> result;
  for (const Theme& theme : themes_) {
    if (theme.appearance == appearance) result.push_back(theme);
  }
  return result;
}

const Theme* ThemeCatalog::theme(std::string_view id) const {
  return findTheme(themes_, id, std::nullopt);
}

namespace ThemeResolver {

const Theme& builtInFallbackTheme() {
  static const Theme theme = [] {
    TokenMap editor;
    for (const std::string& token : ThemeSchema::editorTokenList()) editor[token] = builtInEditorColour(token);
    TokenMap shell = {{"background", "#ffffff"},  {"selection", "#0a84ff40"},    {"search-highlight", "#ffd60a73"},
                      {"separator", "#80808080"}, {"on-accent", "#ffffff"},      {"accent", "#000000"},
                      {"text", "#000000"},        {"secondary-text", "#000000"}, {"selection-text", "#000000"}};
    return Theme(1, std::string(ThemeCatalog::defaultLightId), "Ravo Notes", 0, ThemeAppearance::light,
                 ThemeContrast::standard, ThemeSource{"Ravo Notes", "", "LicenseRef-QuartzFieldHen", ""}, {},
                 std::move(editor), std::move(shell));
  }();
  return theme;
}

Theme fallbackTheme(ThemeAppearance appearance, const ThemeCatalog& catalog) {
  std::string_view defaultId =
      appearance == ThemeAppearance::dark ? ThemeCatalog::defaultDarkId : ThemeCatalog::defaultLightId;
  if (const Theme* theme = findTheme(catalog.all(), defaultId, appearance)) return *theme;
  if (const Theme* theme = catalog.theme(ThemeCatalog::defaultLightId)) return *theme;
  logger().fault("default theme " + std::string(ThemeCatalog::defaultLightId) + " is not in the catalog");
  for (const Theme& theme : catalog.all()) {
    if (theme.appearance == appearance) return theme;
  }
  logger().fault("no " + std::string(rawValue(appearance)) + " theme loaded, using the built-in fallback theme");
  return builtInFallbackTheme();
}

Theme resolve(const ThemeCatalog& catalog, AppearanceMode mode, bool systemIsDark, bool increaseContrast,
              std::string_view lightThemeId, std::string_view darkThemeId) {
  bool dark = mode == AppearanceMode::dark || (mode == AppearanceMode::system && systemIsDark);
  ThemeAppearance wanted = dark ? ThemeAppearance::dark : ThemeAppearance::light;
  const Theme* chosen = findTheme(catalog.all(), dark ? darkThemeId : lightThemeId, wanted);
  Theme picked = chosen ? *chosen : fallbackTheme(wanted, catalog);
  if (increaseContrast && picked.contrast == ThemeContrast::standard) {
    std::string_view contrastId = dark ? ThemeCatalog::highContrastDarkId : ThemeCatalog::highContrastLightId;
    if (const Theme* high = findTheme(catalog.all(), contrastId, wanted)) picked = *high;
  }
  return picked;
}

Theme resolve(AppearanceMode mode, bool systemIsDark, bool increaseContrast, std::string_view lightThemeId,
              std::string_view darkThemeId) {
  return resolve(ThemeCatalog::shared(), mode, systemIsDark, increaseContrast, lightThemeId, darkThemeId);
}

}  // namespace ThemeResolver
}  // namespace ravo
