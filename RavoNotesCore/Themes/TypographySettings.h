#pragma once
// The user's editor typography: three font families (empty: none chosen) and
// five numbers. Kept as one library-wide setting ("typography").
//
// JSON form: an object with all eight members under the field names. Reading
// takes each member as optional (missing or null: the default's value), fails
// on a member of the wrong JSON type, ignores unknown members and applies no
// range limits.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace ravo {

struct TypographySettings {
  std::string fontText;
  std::string fontHeading;
  std::string fontCode;
  double fontSize = 16;
  double lineHeight = 1.6;
  double lineWidth = 720;
  double paragraphSpacing = 0.4;
  double paragraphIndent = 0;

  // The typography used when none is stored; made once and shared.
  [[nodiscard]] static const TypographySettings& defaultValue();

  friend bool operator==(const TypographySettings&, const TypographySettings&) = default;

  // Throws std::invalid_argument when a number is not finite (JSON has no form for it).
  [[nodiscard]] nlohmann::json toJSON() const;
  // None when the value is not an object or a member has the wrong type.
  [[nodiscard]] static std::optional<TypographySettings> fromJSON(const nlohmann::json& value);
};

}  // namespace ravo
