#pragma once
// The search form of a text: lower-cased when it is pure ASCII, else folded
// case- and diacritic-insensitively without a locale.
#include <string>
#include <string_view>

namespace ravo {

[[nodiscard]] std::string searchForm(std::string_view text);

}  // namespace ravo
