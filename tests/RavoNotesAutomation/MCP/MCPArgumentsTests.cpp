#include <gtest/gtest.h>

#include <functional>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/MCP/MCPArguments.h"

namespace ravo {
namespace {

MCPArguments args(std::string_view json) {
  return MCPArguments(JSONValue::parse(json));
}

// The usage message thrown by `read`, or "(no error)".
std::string failure(const std::function<void()>& read) {
  try {
    read();
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.code, ErrorCode::usage);
    EXPECT_FALSE(error.details.has_value());
    return error.message;
  }
  return "(no error)";
}

TEST(MCPArguments, TypeErrorsNameTheMember) {
  struct Case {
    std::string json;
    std::function<void(const MCPArguments&)> read;
    std::string expected;
  };
  const auto limit = [](const MCPArguments& a) { (void)a.nonNegativeInt("limit", "Limit"); };
  const Case cases[] = {
      {R"({"limit":5.5})", limit, "Invalid value for limit"},
      {R"({"limit":"5"})", limit, "Invalid value for limit"},
      {R"({"limit":1e300})", limit, "Invalid value for limit"},
      {R"({"limit":true})", limit, "Invalid value for limit"},
      {R"({"limit":-1})", limit, "Limit must be non-negative"},
      {R"({"limit":-1.0})", limit, "Limit must be non-negative"},
      {R"({"limit":5.0})", limit, "(no error)"},
      {R"({"limit":null})", limit, "(no error)"},
      {R"({"includeContent":1})", [](const MCPArguments& a) { (void)a.boolean("includeContent"); },
       "Invalid value for includeContent"},
      {R"({"includeContent":"true"})", [](const MCPArguments& a) { (void)a.boolean("includeContent"); },
       "Invalid value for includeContent"},
      {R"({"id":5})", [](const MCPArguments& a) { (void)a.string("id"); }, "Invalid value for id"},
      {R"({"tags":["a",2]})", [](const MCPArguments& a) { (void)a.strings("tags"); }, "Invalid value for tags"},
      {R"({"tags":"a"})", [](const MCPArguments& a) { (void)a.strings("tags"); }, "Invalid value for tags"},
      {R"({"edits":[{},1]})", [](const MCPArguments& a) { (void)a.objects("edits"); }, "Invalid value for edits"},
      {R"({"edits":{}})", [](const MCPArguments& a) { (void)a.objects("edits"); }, "Invalid value for edits"},
      {R"({"edits":[{"find":3}]})", [](const MCPArguments& a) { (void)a.objects("edits")->at(0).string("find"); },
       "Invalid value for edits[0].find"},
      {R"({"edits":[{},{"x":1}]})", [](const MCPArguments& a) { a.objects("edits")->at(1).requireFields({"find"}); },
       "missing required field: edits[1].find"},
      {R"({"query":null})", [](const MCPArguments& a) { a.requireFields({"query"}); }, "missing required field: query"},
      {R"({"query":""})", [](const MCPArguments& a) { a.requireFields({"query"}); }, "(no error)"},
      {R"({"id":"x"})",
       [](const MCPArguments& a) {
         a.requireFields({"content", "baseHash"});
       },
       "missing required field: content"},
      {R"({})", [](const MCPArguments& a) { a.requireFields({}); }, "(no error)"},
      {R"([1])", [](const MCPArguments& a) { a.requireFields({"text"}); }, "missing required field: text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const MCPArguments arguments = args(c.json);
    EXPECT_EQ(failure([&] { c.read(arguments); }), c.expected);
  }
}

TEST(MCPArguments, PresentValuesAndAbsence) {
  const MCPArguments a = args(R"({"s":"","b":false,"l":[],"n":null,"i":7,"i":8,"f":9007199254740992.0})");
  EXPECT_EQ(a.string("s"), "");
  EXPECT_EQ(a.boolean("b"), false);
  EXPECT_EQ(a.strings("l"), std::vector<std::string>{});
  EXPECT_TRUE(a.has("s"));
  EXPECT_TRUE(a.has("b"));
  EXPECT_TRUE(a.has("l"));
  EXPECT_FALSE(a.has("n"));
  EXPECT_FALSE(a.has("missing"));
  EXPECT_EQ(a.string("n"), std::nullopt);
  EXPECT_EQ(a.integer("i"), 8);  // the parser keeps the last of repeated keys
  EXPECT_EQ(a.integer("f"), 9007199254740992);

  const MCPArguments notAnObject = args("[1]");
  EXPECT_FALSE(notAnObject.has("0"));
  EXPECT_EQ(notAnObject.string("x"), std::nullopt);
}

TEST(MCPArguments, ObjectsCarryTheirElementPath) {
  const auto list = args(R"({"edits":[{"find":"a"},{"find":"b"}]})").objects("edits");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(list->at(1).path(), "edits[1].");
  EXPECT_EQ(list->at(1).string("find"), "b");
  const auto nested = list->at(0);
  EXPECT_EQ(failure([&] { (void)MCPArguments(JSONValue::parse(R"({"x":[1]})"), nested.path()).objects("x"); }),
            "Invalid value for edits[0].x");
}

}  // namespace
}  // namespace ravo
