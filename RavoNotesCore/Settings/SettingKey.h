#pragma once
// The vocabulary of library-wide settings: a typed key (name and default) and
// every key this area defines. Values are stored as JSON text in the
// `setting` table (see Settings.h); a key without a row, or whose row does
// not decode as the key's type, has its default. Defaults live only here and
// are never stored.
//
// Other areas define further keys the same way: SettingKey<T>{"name", default}
// with a SettingCoding<T> for their value type.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "RavoNotesCore/Model/SettingValues.h"
#include "RavoNotesCore/Support/Error.h"
#include "RavoNotesCore/Themes/AppearanceMode.h"
#include "RavoNotesCore/Themes/TypographySettings.h"

namespace ravo {

// Raised when a value has no JSON form (a Double that is infinite or not a
// number, text that is not valid UTF-8).
class SettingsError : public Error {
 public:
  enum class Kind { valueNotEncodable };
  SettingsError(Kind kind, std::string key) : kind(kind), key(std::move(key)) {}
  [[nodiscard]] std::string description() const override;
  Kind kind;
  std::string key;
};

// JSON coding of one setting value type. encode throws std::exception when a
// value has no JSON form; decode is strict (a Bool is only true/false, an Int
// only an integral number, enumerations only their exact raw values) and
// returns none for anything else.
template <typename Value>
struct SettingCoding;

template <>
struct SettingCoding<bool> {
  static nlohmann::json encode(bool value) { return value; }
  static std::optional<bool> decode(const nlohmann::json& json);
};
template <>
struct SettingCoding<std::int64_t> {
  static nlohmann::json encode(std::int64_t value) { return value; }
  static std::optional<std::int64_t> decode(const nlohmann::json& json);
};
template <>
struct SettingCoding<double> {
  static nlohmann::json encode(double value);
  static std::optional<double> decode(const nlohmann::json& json);
};
template <>
struct SettingCoding<std::string> {
  static nlohmann::json encode(const std::string& value) { return value; }
  static std::optional<std::string> decode(const nlohmann::json& json);
};
template <>
struct SettingCoding<TagPosition> {
  static nlohmann::json encode(TagPosition value) { return std::string(rawValue(value)); }
  static std::optional<TagPosition> decode(const nlohmann::json& json);
};
template <>
struct SettingCoding<NoteSort> {
  static nlohmann::json encode(NoteSort value) { return std::string(rawValue(value)); }
  static std::optional<NoteSort> decode(const nlohmann::json& json);
};
template <>
struct SettingCoding<AppearanceMode> {
  static nlohmann::json encode(AppearanceMode value) { return std::string(rawValue(value)); }
  static std::optional<AppearanceMode> decode(const nlohmann::json& json);
};
template <>
struct SettingCoding<TypographySettings> {
  static nlohmann::json encode(const TypographySettings& value) { return value.toJSON(); }
  static std::optional<TypographySettings> decode(const nlohmann::json& json) {
    return TypographySettings::fromJSON(json);
  }
};

// JSON text of a stored value, and the parsed JSON of stored text.
[[nodiscard]] std::string settingJSONText(const nlohmann::json& value);  // throws on invalid UTF-8
[[nodiscard]] std::optional<nlohmann::json> parseSettingJSON(std::string_view text);

template <typename Value>
struct SettingKey {
  using ValueType = Value;

  SettingKey(std::string name, Value defaultValue) : name(std::move(name)), defaultValue(std::move(defaultValue)) {}

  std::string name;  // the text of the `key` column
  Value defaultValue;

  // The JSON text stored for a value. Throws SettingsError::valueNotEncodable.
  [[nodiscard]] std::string encode(const Value& value) const {
    try {
      return settingJSONText(SettingCoding<Value>::encode(value));
    } catch (const std::exception&) {
      throw SettingsError(SettingsError::Kind::valueNotEncodable, name);
    }
  }
  // The value of stored text; none when it does not decode as this key's type.
  [[nodiscard]] std::optional<Value> decode(std::string_view text) const {
    std::optional<nlohmann::json> json = parseSettingJSON(text);
    if (!json) return std::nullopt;
    return SettingCoding<Value>::decode(*json);
  }
};

// Allowed values of the two delay settings, in whole seconds.
inline constexpr std::array<std::int64_t, 5> settingDelayOptions = {0, 60, 300, 900, 3600};

// Every key of the library-wide settings. Each call returns a new key value.
struct SettingKeys {
  SettingKeys() = delete;

  static SettingKey<bool> hideMarkdown() { return {"hideMarkdown", true}; }
  static SettingKey<TagPosition> tagPosition() { return {"tagPosition", TagPosition::bottom}; }
  static SettingKey<NoteSort> noteSort() { return {"noteSort", NoteSort::modifiedDescending}; }
  static SettingKey<bool> showNoteCounts() { return {"showNoteCounts", true}; }
  static SettingKey<std::string> bearCLIPath() {
    return {"bearCLIPath", "/Applications/Bear.app/Contents/MacOS/bearcli"};
  }
  static SettingKey<bool> pullFromBearAtLaunch() { return {"pullFromBearAtLaunch", false}; }
  static SettingKey<bool> autocomplete() { return {"autocomplete", true}; }
  static SettingKey<bool> autoSortTodos() { return {"autoSortTodos", false}; }
  static SettingKey<bool> showHeadingLevels() { return {"showHeadingLevels", true}; }
  static SettingKey<std::string> startNoteTemplate() { return {"startNoteTemplate", ""}; }
  static SettingKey<bool> typewriterMode() { return {"typewriterMode", false}; }
  static SettingKey<bool> keepTagsOnExport() { return {"keepTagsOnExport", true}; }
  static SettingKey<AppearanceMode> appearanceMode() { return {"appearanceMode", AppearanceMode::system}; }
  static SettingKey<std::string> lightTheme();
  static SettingKey<std::string> darkTheme();
  static SettingKey<TypographySettings> typography() { return {"typography", TypographySettings::defaultValue()}; }
  static SettingKey<double> editorZoom() { return {"editorZoom", 1.0}; }
  static SettingKey<bool> hideSubtagNotes() { return {"hideSubtagNotes", false}; }
  static SettingKey<bool> hideAttachmentPreviews() { return {"hideAttachmentPreviews", false}; }
  static SettingKey<bool> useTouchIDForNotes() { return {"useTouchIDForNotes", false}; }
  static SettingKey<bool> appLockEnabled() { return {"appLockEnabled", false}; }
  static SettingKey<std::int64_t> noteRelockDelay() { return {"noteRelockDelay", 0}; }
  static SettingKey<std::int64_t> appLockDelay() { return {"appLockDelay", 300}; }
  static SettingKey<std::string> automationToken() { return {"automationToken", ""}; }
};

}  // namespace ravo
