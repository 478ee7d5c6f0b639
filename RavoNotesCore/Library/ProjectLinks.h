#pragma once
// The public addresses the application shows about itself, and its source offer.
#include <string>

namespace ravo::ProjectLinks {

// Absolute https addresses; constants, safe from any thread.
[[nodiscard]] const std::string& website();
[[nodiscard]] const std::string& support();
[[nodiscard]] const std::string& sourceRepository();
// The licence sentence, ending in "Source code: " and sourceRepository().
[[nodiscard]] const std::string& sourceOffer();

}  // namespace ravo::ProjectLinks
