#pragma once
// The order in which file managers list names: letter case ignored, runs of
// digits compared by their value ("Project 9" before "Project 10"), accents
// significant, following the user's language. Names equal under those rules
// but spelled differently still get a fixed order (case and width decide).
#include <string_view>

namespace ravo {

// Negative, zero or positive as a sorts before, with or after b. Thread-safe.
[[nodiscard]] int localizedStandardCompare(std::string_view a, std::string_view b);

}  // namespace ravo
