#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "RavoNotesAutomation/MCP/LineReader.h"
#include "RavoNotesAutomation/MCP/MCPServer.h"
#include "RavoNotesAutomation/MCP/MCPToolCatalog.h"

namespace ravo {
namespace {

std::string goldenPath(const std::string& name) {
  const char* root = std::getenv("RAVONOTES_SOURCE_DIR");
  std::string base = root ? std::string(root) + "/tests/RavoNotesAutomation/MCP" : std::string(__FILE__);
  if (!root) base = base.substr(0, base.rfind('/'));
  return base + "/golden/" + name;
}

// With RAVO_UPDATE_GOLDEN=1 the golden file is rewritten from the actual text.
std::string golden(const std::string& name, const std::string& actual) {
  if (const char* update = std::getenv("RAVO_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(goldenPath(name), std::ios::binary) << actual;
  }
  std::ifstream in(goldenPath(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Answers a few tools so the envelope can be checked without a library.
class FakeTools : public MCPToolHandler {
 public:
  JSONValue callTool(const std::string& name, const JSONValue& arguments) override {
    calls.push_back(name + " " + arguments.text(false));
    if (name == "list_tags") return JSONValue::object({{"tags", JSONValue::array({"work", "b"})}});
    if (name == "search_notes") return JSONValue::object({{"echo", arguments}, {"total", 0}});
    if (name == "overwrite_note") throw AutomationError(ErrorCode::usage, "missing required field: content");
    throw AutomationError(ErrorCode::noteNotFound, "Note not found: nope",
                          JSONValue::object({{"z", 1}, {"a", JSONValue::array({})}}));
  }
  std::vector<std::string> calls;
};

// Runs a server over the whole input and returns what it wrote.
std::string serve(MCPToolHandler& tools, const std::string& input) {
  auto remaining = std::make_shared<std::optional<std::string>>(input);
  LineReader reader([remaining]() -> std::optional<std::string> {
    auto chunk = std::move(*remaining);
    remaining->reset();
    return chunk;
  });
  std::string output;
  MCPServer server(tools, LineSource{[&] { return reader.nextLine(); }},
                   Sink{[&](std::string_view line) { output.append(line); }});
  server.run();
  return output;
}

TEST(MCPServerGolden, JSONRPCEdgeCases) {
  FakeTools tools;
  const std::string output = serve(tools, readFile(goldenPath("jsonrpc-edge-cases.in")));
  EXPECT_EQ(output, golden("jsonrpc-edge-cases.out", output));
  // Only well-formed calls of catalogue tools reach the handler.
  EXPECT_EQ(tools.calls, (std::vector<std::string>{
                             "list_tags {}",
                             "list_tags {}",
                             "get_note {\"id\":\"nope\",\"z\":\"line\\nbreak\"}",
                             "overwrite_note {\"id\":\"x\"}",
                             "search_notes {\"query\":\"caf\xC3\xA9 \xF0\x9F\x98\x80\"}",
                         }));
}

TEST(MCPServerGolden, ToolsList) {
  FakeTools tools;
  const std::string output = serve(tools,
                                   "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\",\"params\":{}}\n"
                                   "{\"id\":2,\"method\":\"tools/list\",\"params\":{\"cursor\":\"abc\"}}\n");
  const auto firstLineEnd = output.find('\n');
  ASSERT_NE(firstLineEnd, std::string::npos);
  const std::string expected = golden("tools-list.out", output.substr(0, firstLineEnd + 1));
  EXPECT_EQ(output.substr(0, firstLineEnd + 1), expected);

  // The answer to a paged request is the same list under another id, with no cursor.
  const JSONValue second = JSONValue::parse(output.substr(firstLineEnd + 1));
  EXPECT_EQ(second.member("result")->text(true), JSONValue::parse(expected).member("result")->text(true));
  EXPECT_EQ(second.member("result")->member("nextCursor"), nullptr);

  // 28 tools in catalogue order, keys sorted at every depth.
  const JSONValue list = JSONValue::parse(expected);
  const auto& listed = *list.member("result")->member("tools")->arrayValue();
  ASSERT_EQ(listed.size(), 28u);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].member("name")->stringValue(), MCPToolCatalog::toolNames()[i]);
  }
  EXPECT_EQ(list.text(false) + "\n", expected);  // stored order of the parse is the sorted order
}

TEST(MCPServer, InitializeResultCarriesInstructionsAndServerInfo) {
  const JSONValue result = MCPServer::initializeResult(std::nullopt);
  EXPECT_EQ(result.member("protocolVersion")->stringValue(), "2025-06-18");
  EXPECT_EQ(result.member("serverInfo")->text(true),
            R"json({"name":"ravonotes","title":"Ravo Notes","version":"1.3.0 (12)"})json");
  EXPECT_EQ(result.member("capabilities")->text(true), R"({"tools":{}})");
  const auto instructions = *result.member("instructions")->stringValue();
  EXPECT_EQ(instructions.size(), 3445u);
  EXPECT_EQ(instructions.substr(0, 44), "This server works on the user's notes librar");
  EXPECT_NE(instructions.back(), '\n');
  EXPECT_NE(instructions.find("  \"# Guide\\n## Usage\\n2\"     the second `## Usage` below `# Guide`\n"),
            std::string_view::npos);
  EXPECT_NE(instructions.find("==\xF0\x9F\x94\xB4text== (also \xF0\x9F\x94\xB5 \xF0\x9F\x9F\xA2"),
            std::string_view::npos);

  for (const std::string version : {"2025-06-18", "2025-03-26", "2024-11-05"}) {
    SCOPED_TRACE(version);
    const auto params = JSONValue::object({{"protocolVersion", version}});
    EXPECT_EQ(MCPServer::initializeResult(params).member("protocolVersion")->stringValue(), version);
  }
  EXPECT_EQ(MCPServer::initializeResult(JSONValue::array({})).member("protocolVersion")->stringValue(), "2025-06-18");
}

// A line source fed by the test, blocking like standard input does.
class ScriptedInput {
 public:
  void send(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  std::optional<std::string> read() {
    std::unique_lock lock(mutex_);
    ++reads_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !lines_.empty() || closed_; });
    if (lines_.empty()) return std::nullopt;
    std::string line = lines_.front();
    lines_.erase(lines_.begin());
    return line;
  }
  // Waits until read() has been entered at least `count` times.
  bool waitForReads(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return reads_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool closed_ = false;
  int reads_ = 0;
};

class BlockingTool : public MCPToolHandler {
 public:
  explicit BlockingTool(ScriptedInput& input) : input_(input) {}
  JSONValue callTool(const std::string& name, const JSONValue&) override {
    // The reading thread keeps reading while a call runs: the next line and
    // the end of input arrive before this call returns.
    readAhead = input_.waitForReads(3);
    return JSONValue::object({{"done", name}});
  }
  std::atomic<bool> readAhead{false};

 private:
  ScriptedInput& input_;
};

TEST(MCPServer, ReadsAheadDuringACallAndAnswersEverythingQueuedAtTheEnd) {
  ScriptedInput input;
  BlockingTool tools(input);
  std::string output;
  MCPServer server(tools, LineSource{[&] { return input.read(); }},
                   Sink{[&](std::string_view line) { output.append(line); }});
  input.send(R"({"id":1,"method":"tools/call","params":{"name":"list_tags"}})");
  input.send(R"({"id":2,"method":"ping"})");
  input.close();
  server.run();
  EXPECT_TRUE(tools.readAhead);
  EXPECT_EQ(output,
            R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"{\"done\":\"list_tags\"}","type":"text"}],)"
            R"("structuredContent":{"done":"list_tags"}}})"
            "\n"
            R"({"id":2,"jsonrpc":"2.0","result":{}})"
            "\n");
}

class ThrowingTool : public MCPToolHandler {
 public:
  JSONValue callTool(const std::string&, const JSONValue&) override { throw std::runtime_error("disk on fire"); }
};

TEST(MCPServer, AnUnexpectedToolFailureBecomesAnInternalError) {
  ThrowingTool tools;
  const std::string output = serve(tools, R"({"id":1,"method":"tools/call","params":{"name":"list_tags"}})");
  EXPECT_EQ(output, R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":)"
                    R"("{\"error\":{\"code\":\"internal\",\"message\":\"disk on fire\"}}","type":"text"}],)"
                    R"("isError":true}})"
                    "\n");
}

}  // namespace
}  // namespace ravo
