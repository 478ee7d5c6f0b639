#include <gtest/gtest.h>

#include "RavoNotesAutomation/MCP/JSONRPC.h"

namespace ravo::jsonrpc {
namespace {

// A canonical dump of a classification, for table comparisons.
std::string describe(const Incoming& incoming) {
  struct Visitor {
    std::string operator()(const Request& r) const {
      return "request id=" + r.id.text(true) + " method=" + r.method +
             " params=" + (r.params ? r.params->text(true) : "none");
    }
    std::string operator()(const Notification& n) const { return "notification " + n.method; }
    std::string operator()(const Invalid& i) const { return "invalid id=" + i.id.text(true); }
    std::string operator()(const Unparsable& u) const { return "unparsable " + u.detail; }
    std::string operator()(const Response&) const { return "response"; }
  };
  return std::visit(Visitor{}, incoming);
}

TEST(JSONRPCClassify, ClassifiesEveryKindOfLine) {
  struct Case {
    std::string line;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "request id=1 method=ping params=none"},
      {R"({"id":"a","method":"tools/list","params":{"cursor":"x"}})",
       R"(request id="a" method=tools/list params={"cursor":"x"})"},
      {R"({"id":null,"method":"ping"})", "request id=null method=ping params=none"},
      {R"({"id":1.50,"method":"ping"})", "request id=1.50 method=ping params=none"},
      {R"({"id":123456789012345678901234567890,"method":"ping"})",
       "request id=123456789012345678901234567890 method=ping params=none"},
      {R"({"id":1,"method":"ping","params":null})", "request id=1 method=ping params=null"},
      {R"({"id":1,"method":"ping","params":[1]})", "request id=1 method=ping params=[1]"},
      {R"({"method":"notifications/initialized"})", "notification notifications/initialized"},
      {R"({"jsonrpc":"1.0","method":"x"})", "notification x"},
      {R"({"method":"ping","id":true})", "invalid id=null"},
      {R"({"method":"ping","id":[1]})", "invalid id=null"},
      {R"({"result":{},"id":{}})", "invalid id=null"},
      {R"({"id":7,"method":5})", "invalid id=7"},
      {R"({"method":5})", "invalid id=null"},
      {R"({"id":7})", "invalid id=7"},
      {R"({})", "invalid id=null"},
      {R"({"id":7,"result":{}})", "response"},
      {R"({"id":7,"error":{"code":1}})", "response"},
      {R"({"result":null})", "response"},
      {R"([])", "invalid id=null"},
      {R"([{"id":1,"method":"ping"}])", "invalid id=null"},
      {R"("ping")", "invalid id=null"},
      {R"({"a":})", "unparsable Invalid JSON at byte 5: unexpected character"},
      {"x", "unparsable Invalid JSON at byte 0: unexpected character"},
      {"{\"id\":1,\"method\":\"\xff\"}", "unparsable Invalid JSON at byte 20: invalid UTF-8"},
      {R"({"id":1,"id":2,"method":"ping"})", "request id=2 method=ping params=none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(describe(parseIncoming(c.line)), c.expected);
  }
}

TEST(JSONRPCEncode, LinesAreSortedCompactAndEndInOneLineFeed) {
  EXPECT_EQ(resultLine(JSONValue::parse("1.50"), JSONValue::object({{"b", 1}, {"a", "x\ny"}})),
            "{\"id\":1.50,\"jsonrpc\":\"2.0\",\"result\":{\"a\":\"x\\ny\",\"b\":1}}\n");
  EXPECT_EQ(errorLine(JSONValue(), -32700, "Parse error: boom"),
            "{\"error\":{\"code\":-32700,\"message\":\"Parse error: boom\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n");
  EXPECT_EQ(encodeLine(JSONValue::array({})), "[]\n");
}

}  // namespace
}  // namespace ravo::jsonrpc
