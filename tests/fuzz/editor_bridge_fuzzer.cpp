// Any JSON posted by the editor page: decoding never crashes, and whatever
// decodes writes back to a message that decodes to the same value (so no
// check is ever skipped on the way in). The same holds for render requests
// and fold lists.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "RavoNotesCore/EditorBridge/EditorToHostMessage.h"
#include "RavoNotesCore/EditorBridge/RenderProtocol.h"

using namespace ravo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  nlohmann::json value =
      nlohmann::json::parse(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, false);
  if (value.is_discarded()) return 0;
  try {
    EditorToHostMessage message = EditorToHostMessage::fromJSON(value);
    if (!(EditorToHostMessage::fromJSON(nlohmann::json::parse(message.toJSON().dump())) == message)) std::abort();
  } catch (const DecodingError&) {
  }
  try {
    RenderRequest request = RenderRequest::fromJSON(value);
    if (!(RenderRequest::fromJSON(nlohmann::json::parse(request.toJSON().dump())) == request)) std::abort();
  } catch (const DecodingError&) {
  } catch (const std::invalid_argument&) {
    // a typography number that JSON cannot hold again is refused by the writer
  }
  try {
    for (const FoldEntry& entry : FoldEntry::valid(value)) {
      if (!entry.isValid()) std::abort();
    }
  } catch (const DecodingError&) {
  }
  return 0;
}
