#pragma once
// The built-in themes shown when the user has chosen none.
#include <string_view>

#include "RavoNotesCore/Library/LegacyNames.h"

namespace ravo {

struct ThemeCatalog {
  ThemeCatalog() = delete;
  static constexpr std::string_view defaultLightId = LegacyNames::lightThemeID;  // "quendrel-red"
  static constexpr std::string_view defaultDarkId = LegacyNames::darkThemeID;    // "quendrel-dark"
};

}  // namespace ravo
