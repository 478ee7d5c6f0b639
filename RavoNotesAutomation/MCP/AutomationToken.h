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

class Settings;

class AutomationToken {
 public:
  // The random source failed; `status` is what it returned.
  class GenerationError : public Error {
   public:
    explicit GenerationError(std::int32_t status) : status(status) {}
    [[nodiscard]] std::string description() const override;
    std::int32_t status;
  };

  // A new token from the system's secure random source. Throws GenerationError.
  [[nodiscard]] static std::string generate();

  // The stored token; when there is none yet, a new one is made, stored and
  // returned (nothing is stored when making it fails). Throws
  // GenerationError, SettingsError or DatabaseError.
  [[nodiscard]] static std::string current(const Settings& settings);

  // A new token stored over the old one; from then on only it matches.
  // Throws GenerationError, SettingsError or DatabaseError.
  [[nodiscard]] static std::string regenerate(const Settings& settings);

  // True when a token was presented, the stored token is not empty, and the
  // two are byte for byte equal. The time taken depends only on the lengths.
  [[nodiscard]] static bool matches(std::optional<std::string_view> presented, std::string_view stored);
};

}  // namespace ravo
