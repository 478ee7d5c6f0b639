#pragma once
#include <string>

namespace ravo::session_internal {

// A fresh random (version 4) UUID in upper-case canonical text.
[[nodiscard]] std::string upperCaseUUID();

}  // namespace ravo::session_internal
