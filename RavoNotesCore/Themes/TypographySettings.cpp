#include "RavoNotesCore/Themes/TypographySettings.h"

#include <cmath>
#include <stdexcept>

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

}  // namespace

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
