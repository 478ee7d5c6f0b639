#include "RavoNotesCore/Themes/Theme.h"

#include "RavoNotesCore/Text/JSONReader.h"

namespace ravo {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

TokenMap readStringMap(const JSONReader& reader, std::string_view key) {
  std::vector<std::string> path = reader.pathTo(key);
  const nlohmann::json& value = reader.required(key);
  if (!value.is_object()) (void)JSONReader(value, path);
  TokenMap map;
  for (auto it = value.begin(); it != value.end(); ++it) {
    std::vector<std::string> entryPath = path;
    entryPath.push_back(it.key());
    map[it.key()] = JSONReader::asString(it.value(), entryPath);
  }
  return map;
}

template <typename Enum, typename Parse>
Enum readEnum(const JSONReader& reader, std::string_view key, Parse parse, std::string_view typeName) {
  std::string text = reader.string(key);
  std::optional<Enum> value = parse(text);
  if (!value) reader.fail(key, "Cannot initialize " + std::string(typeName) + " from invalid String value " + text);
  return *value;
}

ThemeSource readSource(const JSONReader& reader) {
  JSONReader source = reader.object("source");
  return ThemeSource{source.string("project"), source.string("url"), source.string("license"),
                     source.string("copyright")};
}

std::vector<ThemeDeviation> readDeviations(const JSONReader& reader) {
  std::vector<ThemeDeviation> deviations;
  const nlohmann::json* value = reader.optional("deviations");
  if (!value) return deviations;
  std::vector<std::string> path = reader.pathTo("deviations");
  const auto& array = JSONReader::asArray(*value, path);
  for (std::size_t i = 0; i < array.size(); ++i) {
    std::vector<std::string> elementPath = path;
    elementPath.push_back("Index " + std::to_string(i));
    JSONReader entry(array[i], elementPath);
    deviations.push_back(
        ThemeDeviation{entry.string("token"), entry.string("palette"), entry.string("value"), entry.string("reason")});
  }
  return deviations;
}

}  // namespace

std::string_view rawValue(ThemeAppearance value) {
  return value == ThemeAppearance::dark ? "dark" : "light";
}
std::string_view rawValue(ThemeContrast value) {
  return value == ThemeContrast::high ? "high" : "standard";
}

std::optional<ThemeAppearance> themeAppearanceFromRawValue(std::string_view text) {
  if (text == "light") return ThemeAppearance::light;
  if (text == "dark") return ThemeAppearance::dark;
  return std::nullopt;
}

std::optional<ThemeContrast> themeContrastFromRawValue(std::string_view text) {
  if (text == "standard") return ThemeContrast::standard;
  if (text == "high") return ThemeContrast::high;
  return std::nullopt;
}

std::string_view rawValue(ShellToken token) {
  switch (token) {
    case ShellToken::accent:
      return "accent";
    case ShellToken::background:
      return "background";
    case ShellToken::text:
      return "text";
    case ShellToken::secondaryText:
      return "secondary-text";
    case ShellToken::selection:
      return "selection";
    case ShellToken::selectionText:
      return "selection-text";
    case ShellToken::separator:
      return "separator";
    case ShellToken::searchHighlight:
      return "search-highlight";
    case ShellToken::onAccent:
      return "on-accent";
  }
  return "accent";
}

std::optional<ShellToken> shellTokenFromRawValue(std::string_view text) {
  for (ShellToken token : allShellTokens) {
    if (rawValue(token) == text) return token;
  }
  return std::nullopt;
}

std::optional<ThemeColor> ThemeColor::fromHex(std::string_view hex) {
  if ((hex.size() != 7 && hex.size() != 9) || hex[0] != '#') return std::nullopt;
  double components[4] = {0, 0, 0, 1};
  for (std::size_t pair = 0; pair * 2 + 1 < hex.size(); ++pair) {
    int high = hexDigit(hex[1 + pair * 2]);
    int low = hexDigit(hex[2 + pair * 2]);
    if (high < 0 || low < 0) return std::nullopt;
    components[pair] = (high * 16 + low) / 255.0;
  }
  return ThemeColor{components[0], components[1], components[2], components[3]};
}

namespace ThemeSchema {

const std::vector<std::string>& editorTokenList() {
  static const std::vector<std::string> list = {
      "color-text",
      "color-secondary",
      "color-accent",
      "color-bg",
      "color-code-bg",
      "color-code-keyword",
      "color-code-string",
      "color-code-number",
      "color-code-comment",
      "color-code-type",
      "color-code-function",
      "color-code-property",
      "color-code-tag",
      "color-code-meta",
      "color-rule",
      "color-quote",
      "color-quote-bar",
      "color-link",
      "color-tag",
      "color-tag-bg",
      "highlight",
      "highlight-green",
      "highlight-red",
      "highlight-blue",
      "highlight-yellow",
      "highlight-purple",
      "highlight-dot-green",
      "highlight-dot-red",
      "highlight-dot-blue",
      "highlight-dot-yellow",
      "highlight-dot-purple",
      "color-selection",
      "color-search-match",
      "color-search-match-current",
      "color-popup-bg",
      "color-popup-text",
      "color-popup-selected-bg",
      "color-popup-selected-text",
      "color-shadow",
      "color-callout-note-bg",
      "color-callout-note-border",
      "color-callout-note-icon",
      "color-callout-note-title",
      "color-callout-tip-bg",
      "color-callout-tip-border",
      "color-callout-tip-icon",
      "color-callout-tip-title",
      "color-callout-important-bg",
      "color-callout-important-border",
      "color-callout-important-icon",
      "color-callout-important-title",
      "color-callout-warning-bg",
      "color-callout-warning-border",
      "color-callout-warning-icon",
      "color-callout-warning-title",
      "color-callout-caution-bg",
      "color-callout-caution-border",
      "color-callout-caution-icon",
      "color-callout-caution-title",
      "color-table-header-bg",
      "color-table-border",
      "color-math-error",
      "color-math-error-bg",
      "color-error",
  };
  return list;
}

const std::set<std::string, std::less<>>& editorTokens() {
  static const std::set<std::string, std::less<>> set(editorTokenList().begin(), editorTokenList().end());
  return set;
}

const std::set<std::string, std::less<>>& shellTokens() {
  static const std::set<std::string, std::less<>> set = [] {
    std::set<std::string, std::less<>> tokens;
    for (ShellToken token : allShellTokens) tokens.emplace(rawValue(token));
    return tokens;
  }();
  return set;
}

TokenMap sanitize(const TokenMap& variables) {
  TokenMap clean;
  for (const auto& [name, value] : variables) {
    if (name.rfind(variablePrefix, 0) != 0) continue;
    if (!editorTokens().contains(std::string_view(name).substr(variablePrefix.size()))) continue;
    if (!ThemeColor::fromHex(value)) continue;
    clean.emplace(name, value);
  }
  return clean;
}

}  // namespace ThemeSchema

std::vector<std::pair<std::string, std::string>> cssCustomProperties(const TokenMap& map) {
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(map.size());
  for (const auto& [name, value] : map) pairs.emplace_back(std::string(ThemeSchema::variablePrefix) + name, value);
  return pairs;
}

Theme::Theme(std::int64_t schemaVersion, std::string id, std::string name, std::int64_t order,
             ThemeAppearance appearance, ThemeContrast contrast, ThemeSource source,
             std::vector<ThemeDeviation> deviations, TokenMap editor, TokenMap shell)
    : schemaVersion(schemaVersion),
      id(std::move(id)),
      name(std::move(name)),
      order(order),
      appearance(appearance),
      contrast(contrast),
      source(std::move(source)),
      deviations(std::move(deviations)),
      shell(std::move(shell)) {
  setEditor(std::move(editor));
}

void Theme::setEditor(TokenMap editor) {
  editor_ = std::move(editor);
  auto pairs = cssCustomProperties(editor_);
  editorVariables_ = TokenMap(pairs.begin(), pairs.end());
}

ThemeColor Theme::color(ShellToken token) const {
  auto found = shell.find(std::string(rawValue(token)));
  if (found != shell.end()) {
    if (auto color = ThemeColor::fromHex(found->second)) return *color;
  }
  return ThemeColor{0, 0, 0, 1};
}

Theme Theme::fromJSON(const nlohmann::json& value) {
  JSONReader reader(value);
  std::int64_t schemaVersion = reader.integer("schemaVersion");
  std::string id = reader.string("id");
  std::string name = reader.string("name");
  std::int64_t order = reader.integer("order");
  auto appearance = readEnum<ThemeAppearance>(reader, "appearance", themeAppearanceFromRawValue, "ThemeAppearance");
  auto contrast = readEnum<ThemeContrast>(reader, "contrast", themeContrastFromRawValue, "ThemeContrast");
  ThemeSource source = readSource(reader);
  std::vector<ThemeDeviation> deviations = readDeviations(reader);
  TokenMap editor = readStringMap(reader, "editor");
  TokenMap shell = readStringMap(reader, "shell");
  return Theme(schemaVersion, std::move(id), std::move(name), order, appearance, contrast, std::move(source),
               std::move(deviations), std::move(editor), std::move(shell));
}

nlohmann::ordered_json Theme::toJSON() const {
  nlohmann::ordered_json object;
  object["schemaVersion"] = schemaVersion;
  object["id"] = id;
  object["name"] = name;
  object["order"] = order;
  object["appearance"] = rawValue(appearance);
  object["contrast"] = rawValue(contrast);
  object["source"] = {
      {"project", source.project}, {"url", source.url}, {"license", source.license}, {"copyright", source.copyright}};
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const ThemeDeviation& d : deviations) {
    list.push_back({{"token", d.token}, {"palette", d.palette}, {"value", d.value}, {"reason", d.reason}});
  }
  object["deviations"] = std::move(list);
  object["editor"] = editor_;
  object["shell"] = shell;
  return object;
}

bool operator==(const Theme& a, const Theme& b) {
  return a.schemaVersion == b.schemaVersion && a.id == b.id && a.name == b.name && a.order == b.order &&
         a.appearance == b.appearance && a.contrast == b.contrast && a.source == b.source &&
         a.deviations == b.deviations && a.editor_ == b.editor_ && a.shell == b.shell;
}

}  // namespace ravo
