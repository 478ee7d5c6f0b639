#pragma once
// The JSON-RPC 2.0 layer of the MCP server: what one received line is, and the
// encoded lines the server answers with.
//
// Every line the server writes is compact JSON with the members of every
// object sorted by key, followed by one line feed; line breaks inside strings
// are escaped, so the text holds no other line break.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "RavoNotesAutomation/JSON/JSONValue.h"

namespace ravo::jsonrpc {

inline constexpr std::string_view version = "2.0";

// Standard error codes the server uses.
inline constexpr int parseError = -32700;
inline constexpr int invalidRequest = -32600;
inline constexpr int methodNotFound = -32601;
inline constexpr int invalidParams = -32602;

struct Request {
  JSONValue id;  // an integer, a number, a string or null
  std::string method;
  std::optional<JSONValue> params;
};
struct Notification {
  std::string method;
};
// Not a valid request; `id` is the id to answer with (null when there is none
// or it was of a refused kind).
struct Invalid {
  JSONValue id;
};
// Not JSON; `detail` is the parser's message.
struct Unparsable {
  std::string detail;
};
// A response sent by the client (has `result` or `error` and no `method`).
struct Response {};

using Incoming = std::variant<Request, Notification, Invalid, Unparsable, Response>;

// Classifies the bytes of one line. Never fails.
[[nodiscard]] Incoming parseIncoming(std::string_view line);

// The JSON text of `value` with sorted keys, plus one line feed.
[[nodiscard]] std::string encodeLine(const JSONValue& value);
// {"id":..., "jsonrpc":"2.0", "result":...}
[[nodiscard]] std::string resultLine(const JSONValue& id, const JSONValue& result);
// {"error":{"code":...,"message":...}, "id":..., "jsonrpc":"2.0"}; never a `data` member.
[[nodiscard]] std::string errorLine(const JSONValue& id, int code, std::string_view message);

}  // namespace ravo::jsonrpc
