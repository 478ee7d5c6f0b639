#pragma once
// The built-in themes and the choice of a theme for the current appearance.
//
// Theme files are the "theme-*.json" files at the top of the themes folder
// (installed as "Themes" beside the programs; RAVONOTES_THEMES_DIR may name
// another folder). Each file must carry schema version 1, decode as a whole
// theme, and end up with a valid colour for every editor and shell token:
// unknown tokens and invalid colours are dropped, missing tokens are filled
// from the default light theme ("theme-quendrel-red.json", read first) or,
// without it, refuse the file. A later file repeating an id is dropped. Every
// refusal is logged under the category "appearance"; nothing is thrown.
//
// Thread-safety: a catalog is immutable once made; shared() builds the
// process-wide one once, under a once-only guard.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Library/LegacyNames.h"
#include "RavoNotesCore/Themes/AppearanceMode.h"
#include "RavoNotesCore/Themes/Theme.h"

namespace ravo {

class ThemeCatalog {
 public:
  static constexpr std::string_view defaultLightId = LegacyNames::lightThemeID;  // "quendrel-red"
  static constexpr std::string_view defaultDarkId = LegacyNames::darkThemeID;    // "quendrel-dark"
  // The themes increased contrast switches to.
  static constexpr std::string_view highContrastLightId = "high-contrast";
  static constexpr std::string_view highContrastDarkId = "oled-black";
  static constexpr const char* folderEnvironmentKey = "RAVONOTES_THEMES_DIR";

  // Themes in catalog order: `order` ascending, then `id`.
  explicit ThemeCatalog(std::vector<Theme> themes);

  // Reads every theme file of `folder`; a missing folder gives an empty catalog.
  [[nodiscard]] static ThemeCatalog load(const std::filesystem::path& folder);
  // The process-wide catalog, read from resourceFolder() on first use.
  [[nodiscard]] static const ThemeCatalog& shared();
  [[nodiscard]] static std::filesystem::path resourceFolder();

  [[nodiscard]] const std::vector<Theme>& all() const { return themes_; }
  [[nodiscard]] std::vector<Theme> themes(ThemeAppearance appearance) const;
  // The first theme with exactly this id, or nullptr. Valid as long as the catalog.
  [[nodiscard]] const Theme* theme(std::string_view id) const;

  // One file's bytes to a theme; `fallback` completes missing tokens.
  [[nodiscard]] static std::optional<Theme> parseThemeFile(std::string_view bytes, const Theme* fallback,
                                                           std::string_view fileName);
  // The valid entries of `map`, completed from `fallback`; none when a token
  // is missing and `fallback` lacks it.
  [[nodiscard]] static std::optional<TokenMap> validateTokens(const TokenMap& map,
                                                              const std::set<std::string, std::less<>>& allowed,
                                                              const TokenMap* fallback, std::string_view fileName);

 private:
  std::vector<Theme> themes_;
};

// Sorts by file name, ascending.
void sortByLastPathComponent(std::vector<std::filesystem::path>& paths);

namespace ThemeResolver {
// The theme for the appearance the mode and the system give; never fails:
// the chosen id, else the default of that appearance, else the light
// default, else the first theme of that appearance, else the built-in theme.
[[nodiscard]] Theme resolve(const ThemeCatalog& catalog, AppearanceMode mode, bool systemIsDark, bool increaseContrast,
                            std::string_view lightThemeId, std::string_view darkThemeId);
[[nodiscard]] Theme resolve(AppearanceMode mode, bool systemIsDark, bool increaseContrast,
                            std::string_view lightThemeId, std::string_view darkThemeId);
[[nodiscard]] Theme fallbackTheme(ThemeAppearance appearance, const ThemeCatalog& catalog);
// The light theme built into the program, for when no file could be read.
[[nodiscard]] const Theme& builtInFallbackTheme();
}  // namespace ThemeResolver

}  // namespace ravo
