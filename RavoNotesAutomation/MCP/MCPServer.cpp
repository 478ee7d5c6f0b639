#include "RavoNotesAutomation/MCP/MCPServer.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "RavoNotesAutomation/MCP/JSONRPC.h"
#include "RavoNotesAutomation/MCP/MCPToolCatalog.h"
#include "RavoNotesCore/Support/Log.h"

namespace ravo {

namespace {

constexpr std::string_view instructionsText =
    R"text(This server works on the user's notes library. Everything is a tool except the byte content of attachments, which only the command-line tool can read or stream in.

Reading attachment bytes: no tool returns them. When the client has a shell on the user's Mac, run:
  ravonotes attachments save <note-id> --filename <name> > <file>
(`ravonotes attachments save -h` lists the options.) The CLI runs on the user's own machine and needs a shell that can reach their files. Sandboxed clients and clients without a shell cannot get at attachment bytes.

Adding attachment bytes: there are two routes. The `add_attachment_from_url` tool downloads an https URL on the server side; `http://`, `file://` and `data:` are rejected. `add_attachment_from_url` fetches a URL the agent chooses, so it is an outbound channel: everything in the URL, its query string included, reaches that server. URLs longer than 2,048 bytes (in their encoded form) are refused. Review its calls before approving them. The other route pipes bytes into the CLI:
  cat <file> | ravonotes attachments add <note-id> --filename <name>

Both routes append a Markdown link to the note. When the filename is already taken, the file is stored under a numbered name (`photo.jpg` becomes `photo 2.jpg`) and the link uses that name. Do not add the link again by hand afterwards; it would appear twice.

Everything else (creating, reading, searching and editing notes, tags, pins, and listing or deleting attachments) goes through the tools, not the CLI.

Section addresses. A section is a heading plus everything below it, up to the next heading of the same or a higher level. To name one, write its heading line exactly as it appears in the note, `#` marks included. Case matters; extra spaces do not. Put several heading lines on separate lines (type `\n`; JSON turns it into a line break) to spell out the path from an outer heading to an inner one. If a heading occurs more than once, add its parent headings or end the address with a line holding a 1-based number, which picks that occurrence in document order. A last line reading `preamble` selects the text between a heading and its first subheading. A missing or ambiguous address is refused and the error lists addresses to retry with; `read_note_outline` returns every address of a note up front. Examples:
  "## Usage"                 the one section with that heading
  "# Guide\n## Usage"        the `## Usage` below `# Guide`
  "# Guide\n## Usage\n2"     the second `## Usage` below `# Guide`
  "## Usage\npreamble"       the text under `## Usage`, above its first subheading

Note text is Markdown with these extras:
  ==highlight==, ~underline~, ~~strikethrough~~
  ==🔴text== (also 🔵 🟢 🟡 🟣) for a coloured highlight
  #tag, #tag with spaces#, #parent/child
  [[Note Title]] and [[Note Title|label]] links between notes
  $inline math$ and $$ block math $$
  - [ ] open task, - [x] finished task
  tables in pipe syntax, with a pipe at both ends of every row
  callouts such as > [!NOTE] (also TIP, IMPORTANT, WARNING, CAUTION)
  YAML front matter between `---` lines, starting on the first line of the note

Three CommonMark features are switched off: setext headings (underlined with = or -), indented code blocks and lazy continuation, so continuation lines of a list item or quote carry their own indent or `>`. The editor soft-wraps long lines, so do not hard-wrap paragraphs: the line breaks would show.)text";

// Lines read ahead of the server loop: one producer, one consumer, no bound.
class LineQueue {
 public:
  void push(std::string line) {
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
    }
    ready_.notify_one();
  }

  void finish() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    ready_.notify_one();
  }

  // The next line, or none once the queue is finished and empty.
  std::optional<std::string> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !lines_.empty() || finished_; });
    if (lines_.empty()) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> lines_;
  bool finished_ = false;
};

bool isBlank(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

}  // namespace

MCPServer::MCPServer(MCPToolHandler& handler, LineSource source, Sink sink)
    : handler_(handler), source_(std::move(source)), sink_(std::move(sink)) {}

const std::vector<std::string>& MCPServer::supportedProtocolVersions() {
  static const std::vector<std::string> versions = {"2025-06-18", "2025-03-26", "2024-11-05"};
  return versions;
}

std::string_view MCPServer::instructions() {
  return instructionsText;
}

void MCPServer::run() {
  LineQueue queue;
  std::thread reader([this, &queue] {
    // Linux limits thread names to 15 bytes.
    pthread_setname_np(pthread_self(), std::string("quendrel-mcp-stdin").substr(0, 15).c_str());
    try {
      while (std::optional<std::string> line = source_.read()) queue.push(std::move(*line));
    } catch (const std::exception& error) {
      log::Logger("mcp").error(std::string("reading standard input failed: ") + error.what());
    }
    queue.finish();
  });
  while (std::optional<std::string> line = queue.pop()) handleLine(*line);
  reader.join();
}

void MCPServer::handleLine(std::string_view line) {
  if (isBlank(line)) return;
  const jsonrpc::Incoming incoming = jsonrpc::parseIncoming(line);
  if (const auto* request = std::get_if<jsonrpc::Request>(&incoming)) {
    sink_.writeLine(dispatch(request->id, request->method, request->params));
  } else if (const auto* invalid = std::get_if<jsonrpc::Invalid>(&incoming)) {
    sink_.writeLine(jsonrpc::errorLine(invalid->id, jsonrpc::invalidRequest, "Invalid Request"));
  } else if (const auto* unparsable = std::get_if<jsonrpc::Unparsable>(&incoming)) {
    sink_.writeLine(jsonrpc::errorLine(JSONValue(), jsonrpc::parseError, "Parse error: " + unparsable->detail));
  }
  // Notifications and responses get no answer.
}

std::string MCPServer::dispatch(const JSONValue& id, const std::string& method,
                                const std::optional<JSONValue>& params) {
  if (method == "initialize") return jsonrpc::resultLine(id, initializeResult(params));
  if (method == "ping") return jsonrpc::resultLine(id, JSONValue::emptyObject());
  if (method == "tools/list") {
    return jsonrpc::resultLine(id, JSONValue::object({{"tools", JSONValue(MCPToolCatalog::tools())}}));
  }
  if (method == "tools/call") return callTool(id, params);
  return jsonrpc::errorLine(id, jsonrpc::methodNotFound, "method not found: " + method);
}

JSONValue MCPServer::initializeResult(const std::optional<JSONValue>& params) {
  std::string version = supportedProtocolVersions().front();
  if (params) {
    if (const JSONValue* requested = params->member("protocolVersion")) {
      if (const auto text = requested->stringValue()) {
        for (const auto& supported : supportedProtocolVersions()) {
          if (supported == *text) version = supported;
        }
      }
    }
  }
  return JSONValue::object({
      {"protocolVersion", version},
      {"capabilities", JSONValue::object({{"tools", JSONValue::emptyObject()}})},
      {"serverInfo",
       JSONValue::object({{"name", serverName}, {"title", serverTitle}, {"version", AutomationVersion::display}})},
      {"instructions", instructions()},
  });
}

std::string MCPServer::callTool(const JSONValue& id, const std::optional<JSONValue>& params) {
  const JSONValue* name = params ? params->member("name") : nullptr;
  if (!name || !name->stringValue()) {
    return jsonrpc::errorLine(id, jsonrpc::invalidParams, "Invalid params: missing tool name");
  }
  const std::string toolName(*name->stringValue());
  if (!MCPToolCatalog::contains(toolName)) {
    return jsonrpc::errorLine(id, jsonrpc::invalidParams, "unknown tool: " + toolName);
  }
  JSONValue arguments = JSONValue::emptyObject();
  if (const JSONValue* given = params->member("arguments"); given && !given->isNull()) {
    if (!given->isObject()) {
      return jsonrpc::errorLine(id, jsonrpc::invalidParams, "Invalid params: arguments must be an object");
    }
    arguments = *given;
  }

  try {
    return jsonrpc::resultLine(id, toolResult(handler_.callTool(toolName, arguments)));
  } catch (const AutomationError& error) {
    return jsonrpc::resultLine(id, toolResult(error));
  } catch (const std::exception& error) {
    // A tool must not fail any other way; should one, the client still gets
    // an answer and the server keeps serving.
    log::Logger("mcp").fault("tool " + toolName + " failed unexpectedly: " + error.what());
    return jsonrpc::resultLine(id, toolResult(AutomationError(ErrorCode::internal, error.what())));
  }
}

JSONValue MCPServer::textContent(const JSONValue& value) {
  return JSONValue::array({JSONValue::object({{"type", "text"}, {"text", value.text(true)}})});
}

JSONValue MCPServer::toolResult(const JSONValue& result) {
  return JSONValue::object({{"content", textContent(result)}, {"structuredContent", result}});
}

JSONValue MCPServer::toolResult(const AutomationError& error) {
  return JSONValue::object({{"content", textContent(error.jsonValue())}, {"isError", true}});
}

}  // namespace ravo
