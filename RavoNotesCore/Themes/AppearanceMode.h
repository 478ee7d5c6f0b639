#pragma once
// The user's light or dark choice: follow the system, or always light or dark.
// Stored in the library settings as the JSON string of its raw value.
#include <array>
#include <optional>
#include <string_view>

namespace ravo {

enum class AppearanceMode { system, light, dark };

inline constexpr std::array<AppearanceMode, 3> allAppearanceModes = {AppearanceMode::system, AppearanceMode::light,
                                                                     AppearanceMode::dark};

[[nodiscard]] std::string_view rawValue(AppearanceMode mode);
// Exactly "system", "light" or "dark"; none for any other text.
[[nodiscard]] std::optional<AppearanceMode> appearanceModeFromRawValue(std::string_view text);

}  // namespace ravo
