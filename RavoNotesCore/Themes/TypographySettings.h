#pragma once
// The user's editor typography: three font families (empty: none chosen) and
// five numbers. Kept as one library-wide setting ("typography").
//
// JSON form: an object with all eight members under the field names. Reading
// takes each member as optional (missing or null: the default's value), fails
// on a member of the wrong JSON type, ignores unknown members and applies no
// range limits.
//
// Before the choices reach the editor page or the renderer they become an
// EditorTypography: only what differs from the default, only installed font
// families, and (once sanitized) only names that are safe inside CSS.
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravo {

struct ClosedRange {
  double lower;
  double upper;
};

// Fonts and measures for the editor page; an absent field means the page's own default.
struct EditorTypography {
  std::optional<double> fontSize;
  std::optional<double> lineHeight;
  std::optional<double> lineWidth;
  std::optional<double> paragraphSpacing;
  std::optional<double> paragraphIndent;
  std::optional<std::string> fontText;
  std::optional<std::string> fontHeading;
  std::optional<std::string> fontCode;

  friend bool operator==(const EditorTypography&, const EditorTypography&) = default;

  // 1 to 100 UTF-16 units and none of ; { } < > \ " LF CR.
  [[nodiscard]] static bool isValidFontFamily(std::string_view name);
  // (field name, UTF-16 length) of each present font field that is not valid.
  [[nodiscard]] std::vector<std::pair<std::string, std::size_t>> invalidFonts() const;
  // A copy without the font fields invalidFonts() lists.
  [[nodiscard]] EditorTypography sanitized() const;

  // Writes only the present fields. Throws std::invalid_argument for a
  // number that is not finite.
  [[nodiscard]] nlohmann::ordered_json toJSON() const;
  // Every key optional; throws DecodingError(typeMismatch) for a value of
  // the wrong type. No checks beyond that.
  [[nodiscard]] static EditorTypography fromJSON(const nlohmann::json& value);
};

struct TypographySettings {
  std::string fontText;
  std::string fontHeading;
  std::string fontCode;
  double fontSize = 16;
  double lineHeight = 1.6;
  double lineWidth = 720;
  double paragraphSpacing = 0.4;
  double paragraphIndent = 0;

  static constexpr ClosedRange fontSizeRange{8, 72};
  static constexpr ClosedRange lineHeightRange{1, 3};
  static constexpr ClosedRange lineWidthRange{320, 4000};
  static constexpr ClosedRange paragraphSpacingRange{0, 3};
  static constexpr ClosedRange paragraphIndentRange{0, 4};

  // The typography used when none is stored; made once and shared.
  [[nodiscard]] static const TypographySettings& defaultValue();

  // Every number within its bounds (NaN becomes the default; for the two
  // paragraph numbers anything not above zero becomes 0).
  [[nodiscard]] TypographySettings clamped() const;
  // What the editor page gets: numbers that differ from the default, and the
  // font families that `installedFamilies` holds exactly.
  [[nodiscard]] EditorTypography editor(const std::set<std::string, std::less<>>& installedFamilies) const;
  [[nodiscard]] bool choosesFonts() const { return !fontText.empty() || !fontHeading.empty() || !fontCode.empty(); }

  friend bool operator==(const TypographySettings&, const TypographySettings&) = default;

  // Throws std::invalid_argument when a number is not finite (JSON has no form for it).
  [[nodiscard]] nlohmann::json toJSON() const;
  // None when the value is not an object or a member has the wrong type.
  [[nodiscard]] static std::optional<TypographySettings> fromJSON(const nlohmann::json& value);
};

}  // namespace ravo
