#pragma once
// The list of tools the MCP server offers, with the titles, hints,
// descriptions and schemas that clients show to a model.
//
// The catalogue is one JSON text parsed once, on first use, with the
// program's own parser; tools/list returns the parsed array unchanged, and
// tools/call accepts only names found in it. All members are thread-safe.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesAutomation/JSON/JSONValue.h"

namespace ravo::MCPToolCatalog {

// The catalogue text: a JSON array of tool objects, one per line.
[[nodiscard]] std::string_view toolsJSON();

// The parsed tool objects, in catalogue order. Stops the process if the text
// is not a JSON array (it always is as shipped).
[[nodiscard]] const JSONValue::Array& tools();

// Tool names in catalogue order.
[[nodiscard]] const std::vector<std::string>& toolNames();
[[nodiscard]] bool contains(std::string_view name);

// Name -> the string entries of its input schema's `required`, in their order.
[[nodiscard]] const std::map<std::string, std::vector<std::string>, std::less<>>& requiredFields();

}  // namespace ravo::MCPToolCatalog
