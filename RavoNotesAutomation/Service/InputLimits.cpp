#include "RavoNotesAutomation/Service/InputLimits.h"

#include "RavoNotesAutomation/Common/AutomationError.h"

namespace ravo::InputLimits {

bool couldBeNoteId(std::string_view id) {
  return id.size() <= maxNoteIdBytes && id.find('\0') == std::string_view::npos;
}

void checkQuery(std::string_view query) {
  if (query.size() > maxQueryBytes) {
    throw AutomationError(ErrorCode::usage,
                          "The search query is longer than " + std::to_string(maxQueryBytes) + " bytes");
  }
}

std::string echoed(std::string_view text) {
  if (text.size() <= maxEchoedBytes) return std::string(text);
  std::size_t end = maxEchoedBytes;
  // Back up over continuation bytes to the start of the cut sequence.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "\u2026";
}

}  // namespace ravo::InputLimits
