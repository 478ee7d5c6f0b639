#include "RavoNotesCore/Settings/SettingKey.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "RavoNotesCore/Themes/ThemeCatalog.h"

namespace ravo {

std::string SettingsError::description() const {
  switch (kind) {
    case Kind::valueNotEncodable:
      return "The setting \u201C" + key + "\u201D was not saved because its value cannot be stored.";
  }
  return {};
}

std::optional<bool> SettingCoding<bool>::decode(const nlohmann::json& json) {
  if (!json.is_boolean()) return std::nullopt;
  return json.get<bool>();
}

std::optional<std::int64_t> SettingCoding<std::int64_t>::decode(const nlohmann::json& json) {
  if (json.is_number_integer() && !json.is_number_unsigned()) return json.get<std::int64_t>();
  if (json.is_number_unsigned()) {
    std::uint64_t value = json.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (json.is_number_float()) {
    // An integral number written with a fraction part ("60.0") is still that integer.
    double value = json.get<double>();
    if (!std::isfinite(value) || std::trunc(value) != value || value < -9.2e18 || value > 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  return std::nullopt;
}

nlohmann::json SettingCoding<double>::encode(double value) {
  if (!std::isfinite(value)) throw std::invalid_argument("a number that is not finite has no JSON form");
  return value;
}

std::optional<double> SettingCoding<double>::decode(const nlohmann::json& json) {
  if (!json.is_number()) return std::nullopt;
  return json.get<double>();
}

std::optional<std::string> SettingCoding<std::string>::decode(const nlohmann::json& json) {
  if (!json.is_string()) return std::nullopt;
  return json.get<std::string>();
}

std::optional<TagPosition> SettingCoding<TagPosition>::decode(const nlohmann::json& json) {
  if (!json.is_string()) return std::nullopt;
  return tagPositionFromRawValue(json.get_ref<const std::string&>());
}

std::optional<NoteSort> SettingCoding<NoteSort>::decode(const nlohmann::json& json) {
  if (!json.is_string()) return std::nullopt;
  return noteSortFromRawValue(json.get_ref<const std::string&>());
}

std::optional<AppearanceMode> SettingCoding<AppearanceMode>::decode(const nlohmann::json& json) {
  if (!json.is_string()) return std::nullopt;
  return appearanceModeFromRawValue(json.get_ref<const std::string&>());
}

std::string settingJSONText(const nlohmann::json& value) {
  return value.dump();
}

std::optional<nlohmann::json> parseSettingJSON(std::string_view text) {
  nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

SettingKey<std::string> SettingKeys::lightTheme() {
  return {"lightTheme", std::string(ThemeCatalog::defaultLightId)};
}
SettingKey<std::string> SettingKeys::darkTheme() {
  return {"darkTheme", std::string(ThemeCatalog::defaultDarkId)};
}

}  // namespace ravo
