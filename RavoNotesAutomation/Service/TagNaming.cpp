#include "RavoNotesAutomation/Service/TagNaming.h"

#include "RavoNotesCore/Store/NoteTextEdits.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo::service_detail {

std::string tokenOrFallback(std::string_view path) {
  auto token = NoteTextEdits::validTagToken(path);
  return token ? token->token : "#" + std::string(path);
}

std::string tagKey(std::string_view path) {
  return CanonicalKey::make(path);
}

}  // namespace ravo::service_detail
