#pragma once
// Colour themes: a named set of colours for the editor page (through CSS
// custom properties "--qd-<token>") and for the application shell.
//
// Colour text is "#" followed by exactly six or eight hexadecimal digits
// (#rrggbb, #rrggbbaa), either letter case; nothing else is read.
//
// JSON form of a theme file (one theme per file):
//   {"schemaVersion": 1, "id": "...", "name": "...", "order": 0,
//    "appearance": "light"|"dark", "contrast": "standard"|"high",
//    "source": {"project", "url", "license", "copyright"},
//    "deviations": [{"token", "palette", "value", "reason"}]   (optional),
//    "editor": {token: colour}, "shell": {token: colour}}
// Unknown members are ignored; decoding checks JSON types and enumeration
// texts only (token names and colours are the catalog's to check).
//
// All types are plain values, safe to use from any thread.
#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravo {

enum class ThemeAppearance { light, dark };
enum class ThemeContrast { standard, high };

[[nodiscard]] std::string_view rawValue(ThemeAppearance value);
[[nodiscard]] std::string_view rawValue(ThemeContrast value);
[[nodiscard]] std::optional<ThemeAppearance> themeAppearanceFromRawValue(std::string_view text);
[[nodiscard]] std::optional<ThemeContrast> themeContrastFromRawValue(std::string_view text);

enum class ShellToken {
  accent,
  background,
  text,
  secondaryText,
  selection,
  selectionText,
  separator,
  searchHighlight,
  onAccent
};
inline constexpr std::array<ShellToken, 9> allShellTokens = {
    ShellToken::accent,        ShellToken::background,      ShellToken::text,
    ShellToken::secondaryText, ShellToken::selection,       ShellToken::selectionText,
    ShellToken::separator,     ShellToken::searchHighlight, ShellToken::onAccent};
[[nodiscard]] std::string_view rawValue(ShellToken token);
[[nodiscard]] std::optional<ShellToken> shellTokenFromRawValue(std::string_view text);

struct ThemeColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  friend bool operator==(const ThemeColor&, const ThemeColor&) = default;

  // None unless `hex` is exactly "#rrggbb" or "#rrggbbaa".
  [[nodiscard]] static std::optional<ThemeColor> fromHex(std::string_view hex);
};

struct ThemeSource {
  std::string project;
  std::string url;
  std::string license;
  std::string copyright;
  friend bool operator==(const ThemeSource&, const ThemeSource&) = default;
};

struct ThemeDeviation {
  std::string token;
  std::string palette;
  std::string value;
  std::string reason;
  friend bool operator==(const ThemeDeviation&, const ThemeDeviation&) = default;
};

using TokenMap = std::map<std::string, std::string>;

namespace ThemeSchema {
inline constexpr std::string_view variablePrefix = "--qd-";
// The 64 editor token names, in their fixed order.
[[nodiscard]] const std::vector<std::string>& editorTokenList();
[[nodiscard]] const std::set<std::string, std::less<>>& editorTokens();
[[nodiscard]] const std::set<std::string, std::less<>>& shellTokens();
// The entries named "--qd-<editor token>" whose value is valid colour text.
[[nodiscard]] TokenMap sanitize(const TokenMap& variables);
}  // namespace ThemeSchema

// One pair per entry, the prefix in front of every name.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> cssCustomProperties(const TokenMap& map);

class Theme {
 public:
  // The newest theme format this build reads.
  static constexpr std::int64_t currentSchemaVersion = 1;

  Theme(std::int64_t schemaVersion, std::string id, std::string name, std::int64_t order, ThemeAppearance appearance,
        ThemeContrast contrast, ThemeSource source, std::vector<ThemeDeviation> deviations, TokenMap editor,
        TokenMap shell);

  std::int64_t schemaVersion;
  std::string id;
  std::string name;
  std::int64_t order;
  ThemeAppearance appearance;
  ThemeContrast contrast;
  ThemeSource source;
  std::vector<ThemeDeviation> deviations;
  TokenMap shell;

  [[nodiscard]] const TokenMap& editor() const { return editor_; }
  // Replaces the editor map and recomputes the editor token map.
  void setEditor(TokenMap editor);
  // The editor map with "--qd-" before every name: what the editor page gets.
  [[nodiscard]] const TokenMap& editorVariables() const { return editorVariables_; }

  // The shell colour, opaque black when absent or not colour text.
  [[nodiscard]] ThemeColor color(ShellToken token) const;

  // Throws DecodingError (typeMismatch, keyNotFound, valueNotFound or
  // dataCorrupted for an unknown appearance or contrast text).
  [[nodiscard]] static Theme fromJSON(const nlohmann::json& value);
  [[nodiscard]] nlohmann::ordered_json toJSON() const;

  friend bool operator==(const Theme& a, const Theme& b);

 private:
  TokenMap editor_;
  TokenMap editorVariables_;
};

}  // namespace ravo
