#pragma once
// Helpers the x-callback executor's action files share.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/XCallback/XCallbackRequest.h"

namespace ravo::xcallback_detail {

// The failure a thrown error stands for: an XCallbackFailure as it is, an
// automation error by its code, anything else "The action failed".
[[nodiscard]] XCallbackFailure failureOf(const std::exception_ptr& error);

// The text without any white-space or line-break character.
[[nodiscard]] std::string withoutWhitespace(std::string_view text);
// Standard base64 (padding required, nothing but the 64 digits and "="), or
// none.
[[nodiscard]] std::optional<std::string> base64Decoded(std::string_view text);

// Runs body; whatever it throws comes out as an XCallbackFailure.
template <class Body>
auto failing(Body&& body) {
  try {
    return body();
  } catch (...) {
    throw failureOf(std::current_exception());
  }
}

}  // namespace ravo::xcallback_detail
