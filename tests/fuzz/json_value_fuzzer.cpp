// Any bytes: parsing either fails with a ParseError or gives a value whose
// written text parses back to an equal value and is written the same again;
// line splitting and message classification never fail.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "RavoNotesAutomation/JSON/JSONValue.h"
#include "RavoNotesAutomation/MCP/JSONRPC.h"
#include "RavoNotesAutomation/MCP/LineReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  try {
    const ravo::JSONValue value = ravo::JSONValue::parse(input);
    for (bool sorted : {false, true}) {
      const std::string text = value.text(sorted);
      const ravo::JSONValue again = ravo::JSONValue::parse(text);
      if (again.text(sorted) != text) std::abort();
      if (!sorted && !(again == value)) std::abort();
    }
    (void)value.removingKey("a");
    (void)value.intValue();
  } catch (const ravo::JSONValue::ParseError& error) {
    if (error.offset() > size) std::abort();
  }

  bool delivered = false;
  ravo::LineReader reader([&]() -> std::optional<std::string> {
    if (delivered) return std::nullopt;
    delivered = true;
    return input;
  });
  while (auto line = reader.nextLine()) (void)ravo::jsonrpc::parseIncoming(*line);
  return 0;
}
