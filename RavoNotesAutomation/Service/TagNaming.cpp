#include "RavoNotesAutomation/Service/TagNaming.h"

#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo::service_detail {

std::optional<TagToken> tagToken(std::string_view path) {
  try {
    NoteTextEdits::TagToken token = NoteTextEdits::tagToken(path);
    return TagToken{std::move(token.name), std::move(token.token)};
  } catch (const StoreError&) {
    return std::nullopt;
  }
}

std::string tokenOrFallback(std::string_view path) {
  auto token = tagToken(path);
  return token ? token->token : "#" + std::string(path);
}

std::string tagKey(std::string_view path) {
  return CanonicalKey::make(path);
}

}  // namespace ravo::service_detail
