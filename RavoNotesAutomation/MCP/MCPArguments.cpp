#include "RavoNotesAutomation/MCP/MCPArguments.h"

#include "RavoNotesAutomation/Common/AutomationError.h"

namespace ravo {

MCPArguments::MCPArguments(JSONValue value, std::string path) : value_(std::move(value)), path_(std::move(path)) {}

const JSONValue* MCPArguments::present(std::string_view key) const {
  const JSONValue* member = value_.member(key);
  if (!member || member->isNull()) return nullptr;
  return member;
}

void MCPArguments::invalid(std::string_view key) const {
  throw AutomationError(ErrorCode::usage, "Invalid value for " + path_ + std::string(key));
}

std::optional<std::string> MCPArguments::string(std::string_view key) const {
  const JSONValue* member = present(key);
  if (!member) return std::nullopt;
  const auto text = member->stringValue();
  if (!text) invalid(key);
  return std::string(*text);
}

std::optional<std::int64_t> MCPArguments::integer(std::string_view key) const {
  const JSONValue* member = present(key);
  if (!member) return std::nullopt;
  const auto number = member->intValue();
  if (!number) invalid(key);
  return number;
}

std::optional<std::int64_t> MCPArguments::nonNegativeInt(std::string_view key, std::string_view label) const {
  const auto number = integer(key);
  if (number && *number < 0) throw AutomationError(ErrorCode::usage, std::string(label) + " must be non-negative");
  return number;
}

std::optional<bool> MCPArguments::boolean(std::string_view key) const {
  const JSONValue* member = present(key);
  if (!member) return std::nullopt;
  const auto flag = member->boolValue();
  if (!flag) invalid(key);
  return flag;
}

std::optional<std::vector<std::string>> MCPArguments::strings(std::string_view key) const {
  const JSONValue* member = present(key);
  if (!member) return std::nullopt;
  const JSONValue::Array* elements = member->arrayValue();
  if (!elements) invalid(key);
  std::vector<std::string> result;
  result.reserve(elements->size());
  for (const JSONValue& element : *elements) {
    const auto text = element.stringValue();
    if (!text) invalid(key);
    result.emplace_back(*text);
  }
  return result;
}

std::optional<std::vector<MCPArguments>> MCPArguments::objects(std::string_view key) const {
  const JSONValue* member = present(key);
  if (!member) return std::nullopt;
  const JSONValue::Array* elements = member->arrayValue();
  if (!elements) invalid(key);
  std::vector<MCPArguments> result;
  result.reserve(elements->size());
  for (std::size_t i = 0; i < elements->size(); ++i) {
    if (!(*elements)[i].isObject()) invalid(key);
    result.emplace_back((*elements)[i], path_ + std::string(key) + "[" + std::to_string(i) + "].");
  }
  return result;
}

bool MCPArguments::has(std::string_view key) const {
  return present(key) != nullptr;
}

void MCPArguments::requireFields(const std::vector<std::string>& names) const {
  for (const auto& name : names) {
    if (!present(name)) throw AutomationError(ErrorCode::usage, "missing required field: " + path_ + name);
  }
}

}  // namespace ravo
