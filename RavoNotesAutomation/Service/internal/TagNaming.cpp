#include "RavoNotesAutomation/Service/internal/TagNaming.h"

#include "RavoNotesCore/Text/TagScanner.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo::service_detail {

std::optional<TagToken> tagToken(std::string_view path) {
  std::string normalized = TagScanner::normalizedPath(path);
  if (normalized.empty()) return std::nullopt;
  for (std::string token : {"#" + normalized, "#" + normalized + "#"}) {
    const auto found = TagScanner::tags(token);
    if (found.size() == 1 && found.front() == normalized) return TagToken{normalized, token};
  }
  return std::nullopt;
}

std::string tokenOrFallback(std::string_view path) {
  auto token = tagToken(path);
  return token ? token->token : "#" + std::string(path);
}

std::string tagKey(std::string_view path) { return CanonicalKey::make(path); }

}  // namespace ravo::service_detail
