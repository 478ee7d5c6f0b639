#include "RavoNotesAutomation/MCP/JSONRPC.h"

namespace ravo::jsonrpc {

Incoming parseIncoming(std::string_view line) {
  JSONValue message;
  try {
    message = JSONValue::parse(line);
  } catch (const JSONValue::ParseError& error) {
    return Unparsable{error.description()};
  }
  if (!message.isObject()) return Invalid{JSONValue()};  // batches included

  std::optional<JSONValue> id;
  if (const JSONValue* found = message.member("id")) {
    switch (found->kind()) {
      case JSONValue::Kind::boolean:
      case JSONValue::Kind::array:
      case JSONValue::Kind::object:
        return Invalid{JSONValue()};
      default:
        id = *found;
    }
  }

  if (const JSONValue* method = message.member("method")) {
    if (const auto name = method->stringValue()) {
      if (!id) return Notification{std::string(*name)};
      std::optional<JSONValue> params;
      if (const JSONValue* found = message.member("params")) params = *found;
      return Request{*id, std::string(*name), std::move(params)};
    }
    return Invalid{id.value_or(JSONValue())};
  }
  if (message.member("result") || message.member("error")) return Response{};
  return Invalid{id.value_or(JSONValue())};
}

std::string encodeLine(const JSONValue& value) {
  std::string line = value.text(true);
  line.push_back('\n');
  return line;
}

std::string resultLine(const JSONValue& id, const JSONValue& result) {
  return encodeLine(JSONValue::object({{"id", id}, {"jsonrpc", version}, {"result", result}}));
}

std::string errorLine(const JSONValue& id, int code, std::string_view message) {
  return encodeLine(JSONValue::object({
      {"error", JSONValue::object({{"code", code}, {"message", message}})},
      {"id", id},
      {"jsonrpc", version},
  }));
}

}  // namespace ravo::jsonrpc
