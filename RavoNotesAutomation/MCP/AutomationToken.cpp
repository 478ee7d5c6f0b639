#include "RavoNotesAutomation/MCP/AutomationToken.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <algorithm>

#include "RavoNotesCore/Settings/Settings.h"

namespace ravo {

std::string AutomationToken::GenerationError::description() const {
  return "Could not generate a random token (status " + std::to_string(status) + ")";
}

std::string AutomationToken::generate() {
  unsigned char bytes[9];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    throw GenerationError(static_cast<std::int32_t>(ERR_get_error() & 0x7fffffff));
  }
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string token;
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    if (i > 0 && i % 3 == 0) token.push_back('-');
    token.push_back(digits[bytes[i] >> 4]);
    token.push_back(digits[bytes[i] & 0xF]);
  }
  return token;
}

std::string AutomationToken::current(const Settings& settings) {
  std::string stored = settings.value(SettingKeys::automationToken());
  if (!stored.empty()) return stored;
  std::string token = generate();
  settings.set(SettingKeys::automationToken(), token);
  return token;
}

std::string AutomationToken::regenerate(const Settings& settings) {
  std::string token = generate();
  settings.set(SettingKeys::automationToken(), token);
  return token;
}

bool AutomationToken::matches(std::optional<std::string_view> presented, std::string_view stored) {
  if (!presented || stored.empty()) return false;
  const std::size_t longest = std::max(presented->size(), stored.size());
  std::size_t difference = presented->size() ^ stored.size();
  for (std::size_t i = 0; i < longest; ++i) {
    const auto a = i < presented->size() ? static_cast<unsigned char>((*presented)[i]) : 0u;
    const auto b = i < stored.size() ? static_cast<unsigned char>(stored[i]) : 0u;
    difference |= a ^ b;
  }
  return difference == 0;
}

}  // namespace ravo
