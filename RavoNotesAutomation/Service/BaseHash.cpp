#include "RavoNotesAutomation/Service/BaseHash.h"

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Engine/ContentHash.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {

void checkBaseHash(std::string_view base, const NoteSections& note, const std::optional<NoteSections::Target>& target) {
  const std::string wholeHash = contentHash(note.text());
  const std::string expected = target ? contentHash(note.text(), note.range(*target)) : wholeHash;
  const std::string given = unicode::lowercased(unicode::trimmed(base));
  if (given == expected || given == wholeHash) return;
  throw AutomationError(ErrorCode::staleHash, "The note changed since it was read. Re-read it and retry.",
                        JSONValue(JSONValue::Object{{"hash", JSONValue(expected)}}));
}

}  // namespace ravo
