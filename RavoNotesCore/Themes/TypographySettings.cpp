#include "RavoNotesCore/Themes/TypographySettings.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "RavoNotesCore/Text/JSONReader.h"

namespace ravo {
namespace {

nlohmann::json finiteNumber(double value, const char* name) {
  if (!std::isfinite(value)) {
    throw std::invalid_argument(std::string("typography value ") + name + " is not finite");
  }
  return value;
}

// A missing or null member keeps `field`; a present member of another type fails.
bool readText(const nlohmann::json& object, const char* name, std::string& field) {
  auto found = object.find(name);
  if (found == object.end() || found->is_null()) return true;
  if (!found->is_string()) return false;
  field = found->get<std::string>();
  return true;
}

bool readNumber(const nlohmann::json& object, const char* name, double& field) {
  auto found = object.find(name);
  if (found == object.end() || found->is_null()) return true;
  if (!found->is_number()) return false;
  field = found->get<double>();
  return true;
}

double clampedNumber(double value, ClosedRange range, double fallback, bool zeroFloor) {
  if (std::isnan(value)) return fallback;
  if (zeroFloor && !(value > 0)) return 0;
  return std::min(std::max(value, range.lower), range.upper);
}

std::optional<double> unlessDefault(double value, double defaultValue) {
  if (value == defaultValue) return std::nullopt;
  return value;
}

std::optional<std::string> installed(const std::string& name, const std::set<std::string, std::less<>>& families) {
  if (name.empty() || !families.contains(name)) return std::nullopt;
  return name;
}

std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (unsigned char byte : text) {
    if ((byte & 0xC0) != 0x80) units += 1;  // a lead byte starts a scalar
    if ((byte & 0xF8) == 0xF0) units += 1;  // four-byte scalars need a surrogate pair
  }
  return units;
}

}  // namespace

bool EditorTypography::isValidFontFamily(std::string_view name) {
  std::size_t length = utf16Length(name);
  if (length < 1 || length > 100) return false;
  for (char c : name) {
    switch (c) {
      case ';':
      case '{':
      case '}':
      case '<':
      case '>':
      case '\\':
      case '"':
      case '\n':
      case '\r':
        return false;
      default:
        break;
    }
  }
  return true;
}

std::vector<std::pair<std::string, std::size_t>> EditorTypography::invalidFonts() const {
  std::vector<std::pair<std::string, std::size_t>> invalid;
  auto check = [&](const char* field, const std::optional<std::string>& value) {
    if (value && !isValidFontFamily(*value)) invalid.emplace_back(field, utf16Length(*value));
  };
  check("fontText", fontText);
  check("fontHeading", fontHeading);
  check("fontCode", fontCode);
  return invalid;
}

EditorTypography EditorTypography::sanitized() const {
  EditorTypography copy = *this;
  for (std::optional<std::string>* field : {&copy.fontText, &copy.fontHeading, &copy.fontCode}) {
    if (*field && !isValidFontFamily(**field)) field->reset();
  }
  return copy;
}

nlohmann::ordered_json EditorTypography::toJSON() const {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  auto number = [&](const char* key, const std::optional<double>& value) {
    if (value) object[key] = finiteNumber(*value, key);
  };
  auto text = [&](const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
  };
  number("fontSize", fontSize);
  number("lineHeight", lineHeight);
  number("lineWidth", lineWidth);
  number("paragraphSpacing", paragraphSpacing);
  number("paragraphIndent", paragraphIndent);
  text("fontText", fontText);
  text("fontHeading", fontHeading);
  text("fontCode", fontCode);
  return object;
}

EditorTypography EditorTypography::fromJSON(const nlohmann::json& value) {
  JSONReader reader(value);
  EditorTypography typography;
  typography.fontSize = reader.optionalNumber("fontSize");
  typography.lineHeight = reader.optionalNumber("lineHeight");
  typography.lineWidth = reader.optionalNumber("lineWidth");
  typography.paragraphSpacing = reader.optionalNumber("paragraphSpacing");
  typography.paragraphIndent = reader.optionalNumber("paragraphIndent");
  typography.fontText = reader.optionalString("fontText");
  typography.fontHeading = reader.optionalString("fontHeading");
  typography.fontCode = reader.optionalString("fontCode");
  return typography;
}

TypographySettings TypographySettings::clamped() const {
  const TypographySettings& d = defaultValue();
  TypographySettings copy = *this;
  copy.fontSize = clampedNumber(fontSize, fontSizeRange, d.fontSize, false);
  copy.lineHeight = clampedNumber(lineHeight, lineHeightRange, d.lineHeight, false);
  copy.lineWidth = clampedNumber(lineWidth, lineWidthRange, d.lineWidth, false);
  copy.paragraphSpacing = clampedNumber(paragraphSpacing, paragraphSpacingRange, d.paragraphSpacing, true);
  copy.paragraphIndent = clampedNumber(paragraphIndent, paragraphIndentRange, d.paragraphIndent, true);
  return copy;
}

EditorTypography TypographySettings::editor(const std::set<std::string, std::less<>>& installedFamilies) const {
  const TypographySettings& d = defaultValue();
  TypographySettings c = clamped();
  EditorTypography result;
  result.fontSize = unlessDefault(c.fontSize, d.fontSize);
  result.lineHeight = unlessDefault(c.lineHeight, d.lineHeight);
  result.lineWidth = unlessDefault(c.lineWidth, d.lineWidth);
  result.paragraphSpacing = unlessDefault(c.paragraphSpacing, d.paragraphSpacing);
  result.paragraphIndent = unlessDefault(c.paragraphIndent, d.paragraphIndent);
  result.fontText = installed(c.fontText, installedFamilies);
  result.fontHeading = installed(c.fontHeading, installedFamilies);
  result.fontCode = installed(c.fontCode, installedFamilies);
  return result;
}

const TypographySettings& TypographySettings::defaultValue() {
  static const TypographySettings value{};
  return value;
}

nlohmann::json TypographySettings::toJSON() const {
  nlohmann::json object = nlohmann::json::object();
  object["fontText"] = fontText;
  object["fontHeading"] = fontHeading;
  object["fontCode"] = fontCode;
  object["fontSize"] = finiteNumber(fontSize, "fontSize");
  object["lineHeight"] = finiteNumber(lineHeight, "lineHeight");
  object["lineWidth"] = finiteNumber(lineWidth, "lineWidth");
  object["paragraphSpacing"] = finiteNumber(paragraphSpacing, "paragraphSpacing");
  object["paragraphIndent"] = finiteNumber(paragraphIndent, "paragraphIndent");
  return object;
}

std::optional<TypographySettings> TypographySettings::fromJSON(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  TypographySettings settings = defaultValue();
  bool ok = readText(value, "fontText", settings.fontText) && readText(value, "fontHeading", settings.fontHeading) &&
            readText(value, "fontCode", settings.fontCode) && readNumber(value, "fontSize", settings.fontSize) &&
            readNumber(value, "lineHeight", settings.lineHeight) &&
            readNumber(value, "lineWidth", settings.lineWidth) &&
            readNumber(value, "paragraphSpacing", settings.paragraphSpacing) &&
            readNumber(value, "paragraphIndent", settings.paragraphIndent);
  if (!ok) return std::nullopt;
  return settings;
}

}  // namespace ravo
