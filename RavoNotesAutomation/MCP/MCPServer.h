#pragma once
// MCPServer: the Model Context Protocol server of `ravonotes mcp-server`.
//
// A plain request/response JSON-RPC 2.0 server over standard input and output,
// one message per line each way. It answers initialize, ping, tools/list and
// tools/call, never sends requests or notifications of its own, keeps no state
// between messages and handles one message at a time, in arrival order.
//
// run() starts one thread that only reads input lines into an unbounded queue
// (so reading goes on while a long tool call runs) and handles the queued lines
// on the calling thread. When the input ends, every line already received is
// still answered before run() returns.
//
// Everything written is made by jsonrpc::encodeLine: compact JSON, keys sorted
// at every depth, one line feed at the end.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/JSON/JSONValue.h"

namespace ravo {

// Runs the tools. Implementations must be callable from the server's thread.
class MCPToolHandler {
 public:
  virtual ~MCPToolHandler() = default;
  // `name` is a catalogue tool name; `arguments` is always a JSON object.
  // Returns the tool's result, or throws AutomationError. Any other exception
  // is reported to the client as an internal error.
  virtual JSONValue callTool(const std::string& name, const JSONValue& arguments) = 0;
};

// Where input lines come from: read() blocks until the next line (without its
// terminator) and returns none at the end of the input. Used by the reading
// thread only.
struct LineSource {
  std::function<std::optional<std::string>()> read;
};

// Where encoded messages go: writeLine() gets one message ending in a line
// feed. Its outcome is not looked at. Used by the handling thread only.
struct Sink {
  std::function<void(std::string_view)> writeLine;
};

class MCPServer {
 public:
  // The handler must outlive the server.
  MCPServer(MCPToolHandler& handler, LineSource source, Sink sink);

  // Serves until the input ends and every received line has been answered.
  // Never throws.
  void run();

  // Handles one received line completely (including a tool call), writing the
  // answer, if any, to the sink.
  void handleLine(std::string_view line);

  // The encoded answer line of one request.
  [[nodiscard]] std::string dispatch(const JSONValue& id, const std::string& method,
                                     const std::optional<JSONValue>& params);

  // "2025-06-18", "2025-03-26", "2024-11-05"; the first is the default.
  [[nodiscard]] static const std::vector<std::string>& supportedProtocolVersions();
  [[nodiscard]] static std::string_view instructions();
  [[nodiscard]] static JSONValue initializeResult(const std::optional<JSONValue>& params);
  // The envelope of a tool's outcome: {content, structuredContent} for a
  // result, {content, isError: true} for an error.
  [[nodiscard]] static JSONValue toolResult(const JSONValue& result);
  [[nodiscard]] static JSONValue toolResult(const AutomationError& error);
  // [{"type":"text","text":<value as compact sorted JSON>}]
  [[nodiscard]] static JSONValue textContent(const JSONValue& value);

  static constexpr std::string_view serverName = "ravonotes";
  static constexpr std::string_view serverTitle = "Ravo Notes";

 private:
  [[nodiscard]] std::string callTool(const JSONValue& id, const std::optional<JSONValue>& params);

  MCPToolHandler& handler_;
  LineSource source_;
  Sink sink_;
};

}  // namespace ravo
