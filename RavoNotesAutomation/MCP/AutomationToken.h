#pragma once
// AutomationToken: the secret that x-callback links must carry (their `token`
// parameter) to read notes back or change them.
//
// A token is 20 characters: three groups of six upper-case hexadecimal digits
// joined by "-", encoding 9 random bytes. It does not expire; each library
// keeps its own in the setting "automationToken" (empty: none made yet).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class AutomationToken {
 public:
  // The random source failed; `status` is what it returned.
  class GenerationError : public Error {
   public:
    explicit GenerationError(std::int32_t status) : status(status) {}
    [[nodiscard]] std::string description() const override;
    std::int32_t status;
  };

  // The setting key and its default.
  static constexpr std::string_view settingKey = "automationToken";

  // A new token from the system's secure random source. Throws GenerationError.
  [[nodiscard]] static std::string generate();

  // True when a token was presented, the stored token is not empty, and the
  // two are byte for byte equal. The time taken depends only on the lengths.
  [[nodiscard]] static bool matches(std::optional<std::string_view> presented, std::string_view stored);
};

}  // namespace ravo
