#include "RavoNotesAutomation/AppSocket/AppSocketMessages.h"

#include "RavoNotesAutomation/JSON/JSONValue.h"

namespace ravo {
namespace {

// A member that does not have the expected type makes the message unreadable.
struct Unreadable {};

const JSONValue* present(const JSONValue& object, std::string_view key) {
  const JSONValue* value = object.member(key);
  return value == nullptr || value->isNull() ? nullptr : value;
}

std::optional<std::string> optionalString(const JSONValue& object, std::string_view key) {
  const JSONValue* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  const auto text = value->stringValue();
  if (!text) throw Unreadable{};
  return std::string(*text);
}

std::optional<std::int64_t> optionalInteger(const JSONValue& object, std::string_view key) {
  const JSONValue* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  if (value->kind() != JSONValue::Kind::integer && value->kind() != JSONValue::Kind::number) throw Unreadable{};
  const auto number = value->intValue();
  if (!number) throw Unreadable{};
  return number;
}

std::optional<bool> optionalBool(const JSONValue& object, std::string_view key) {
  const JSONValue* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  const auto flag = value->boolValue();
  if (!flag) throw Unreadable{};
  return flag;
}

template <typename T>
T required(std::optional<T> value) {
  if (!value) throw Unreadable{};
  return std::move(*value);
}

const JSONValue* optionalObject(const JSONValue& object, std::string_view key) {
  const JSONValue* value = present(object, key);
  if (value != nullptr && !value->isObject()) throw Unreadable{};
  return value;
}

void put(JSONValue::Object& members, std::string key, const std::optional<std::string>& value) {
  if (value) members.emplace_back(std::move(key), *value);
}
void put(JSONValue::Object& members, std::string key, const std::optional<std::int64_t>& value) {
  if (value) members.emplace_back(std::move(key), *value);
}

JSONValue selectionObject(const SelectionResult& result) {
  JSONValue::Object members;
  put(members, "noteId", result.noteId);
  put(members, "selectionOffset", result.selectionOffset);
  put(members, "selectionLength", result.selectionLength);
  put(members, "selectionText", result.selectionText);
  return JSONValue(std::move(members));
}

SelectionResult readSelection(const JSONValue& object) {
  return SelectionResult{optionalString(object, "noteId"), optionalInteger(object, "selectionOffset"),
                         optionalInteger(object, "selectionLength"), optionalString(object, "selectionText")};
}

OpenParams readParams(const JSONValue& object) {
  OpenParams params;
  params.noteId = required(optionalString(object, "noteId"));
  params.header = optionalString(object, "header");
  params.edit = required(optionalBool(object, "edit"));
  params.newWindow = required(optionalBool(object, "newWindow"));
  params.floating = required(optionalBool(object, "float"));
  params.selectionText = optionalString(object, "selectionText");
  params.selectionOffset = optionalInteger(object, "selectionOffset");
  params.selectionLength = optionalInteger(object, "selectionLength");
  return params;
}

std::optional<JSONValue> parsedObject(std::string_view line) {
  try {
    JSONValue value = JSONValue::parse(line);
    if (!value.isObject()) return std::nullopt;
    return value;
  } catch (const JSONValue::ParseError&) {
    return std::nullopt;
  }
}

}  // namespace

AutomationError AppSocketError::automationError() const {
  return AutomationError(errorCodeFromRaw(code).value_or(ErrorCode::internal), message);
}

SelectionResult AppSocketResponse::unwrap() const {
  if (error) throw error->automationError();
  return result.value_or(SelectionResult{});
}

std::string encode(const AppSocketRequest& request) {
  JSONValue::Object members = {{"id", request.id}, {"method", request.method}};
  if (request.params) {
    const OpenParams& p = *request.params;
    JSONValue::Object params = {{"noteId", p.noteId}};
    put(params, "header", p.header);
    params.emplace_back("edit", p.edit);
    params.emplace_back("newWindow", p.newWindow);
    params.emplace_back("float", p.floating);
    put(params, "selectionText", p.selectionText);
    put(params, "selectionOffset", p.selectionOffset);
    put(params, "selectionLength", p.selectionLength);
    members.emplace_back("params", JSONValue(std::move(params)));
  }
  return JSONValue(std::move(members)).text(false);
}

std::string encode(const AppSocketResponse& response) {
  JSONValue::Object members = {{"id", response.id}};
  if (response.result) members.emplace_back("result", selectionObject(*response.result));
  if (response.error) {
    members.emplace_back("error",
                         JSONValue::object({{"code", response.error->code}, {"message", response.error->message}}));
  }
  return JSONValue(std::move(members)).text(false);
}

std::optional<AppSocketRequest> decodeRequest(std::string_view line) {
  const auto object = parsedObject(line);
  if (!object) return std::nullopt;
  try {
    AppSocketRequest request;
    request.id = required(optionalInteger(*object, "id"));
    request.method = required(optionalString(*object, "method"));
    if (const JSONValue* params = optionalObject(*object, "params")) request.params = readParams(*params);
    return request;
  } catch (const Unreadable&) {
    return std::nullopt;
  }
}

std::optional<AppSocketResponse> decodeResponse(std::string_view line) {
  const auto object = parsedObject(line);
  if (!object) return std::nullopt;
  try {
    AppSocketResponse response;
    response.id = required(optionalInteger(*object, "id"));
    if (const JSONValue* result = optionalObject(*object, "result")) response.result = readSelection(*result);
    if (const JSONValue* error = optionalObject(*object, "error")) {
      response.error =
          AppSocketError(required(optionalString(*error, "code")), required(optionalString(*error, "message")));
    }
    return response;
  } catch (const Unreadable&) {
    return std::nullopt;
  }
}

}  // namespace ravo
