#include <gtest/gtest.h>

#include "RavoNotesCore/EditorBridge/BridgeRecords.h"

namespace ravo {
namespace {

using nlohmann::json;

TEST(EditorEnumerationsTest, RawValuesAreExact) {
  EXPECT_EQ(fromRawValue<EditorCommandName>("bold"), EditorCommandName::bold);
  for (const char* text : {"Bold", " bold", "", "strikethrough"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(fromRawValue<EditorCommandName>(text));
  }
  for (auto name : {EditorCommandName::useSelectionForFind, EditorCommandName::moveCheckedToBottom}) {
    EXPECT_EQ(fromRawValue<EditorCommandName>(rawValue(name)), name);
  }
  auto commands = allCases<EditorCommandName>();
  ASSERT_EQ(commands.size(), 52u);
  EXPECT_EQ(rawValue(commands.front()), "bold");
  EXPECT_EQ(rawValue(commands.back()), "insertFrontMatter");
  std::vector<std::string> callouts;
  for (CalloutType type : allCases<CalloutType>()) callouts.emplace_back(rawValue(type));
  EXPECT_EQ(callouts, (std::vector<std::string>{"note", "tip", "important", "warning", "caution"}));
  EXPECT_EQ(rawValue(LinkKind::bearURL), "bearURL");
}

TEST(BridgeRecordsTest, LowercaseHex) {
  EXPECT_TRUE(isLowercaseHex(""));
  EXPECT_TRUE(isLowercaseHex("0123456789abcdef"));
  EXPECT_FALSE(isLowercaseHex("ABCDEF"));
  EXPECT_FALSE(isLowercaseHex("ab cd"));
  EXPECT_FALSE(isLowercaseHex("caf\xC3\xA9"));
}

TEST(BridgeRecordsTest, CommandArgumentTriesBoolIntThenString) {
  EXPECT_EQ(CommandArgument::fromJSON(json(true), {}).value, (std::variant<std::int64_t, std::string, bool>{true}));
  EXPECT_EQ(CommandArgument::fromJSON(json(3), {}).value,
            (std::variant<std::int64_t, std::string, bool>{std::int64_t{3}}));
  EXPECT_EQ(CommandArgument::fromJSON(json("3"), {}).value,
            (std::variant<std::int64_t, std::string, bool>{std::string("3")}));
  for (const json& bad : {json(3.5), json(nullptr), json::array()}) {
    SCOPED_TRACE(bad.dump());
    try {
      (void)CommandArgument::fromJSON(bad, {"args", "x"});
      FAIL();
    } catch (const DecodingError& error) {
      EXPECT_EQ(error.kind, DecodingError::Kind::typeMismatch);
      EXPECT_EQ(error.pathText(), "args.x");
    }
  }
  EXPECT_EQ(CommandArgument{true}.toJSON().dump(), "true");
}

TEST(BridgeRecordsTest, FoldEntryRule) {
  struct Case {
    const char* json;
    bool valid;
  };
  const Case cases[] = {
      {R"({"line":1,"hash":"0123abcd"})", true},  {R"({"line":1,"hash":"0123ABCD"})", false},
      {R"({"line":1,"hash":"0123abc"})", false},  {R"({"line":1,"hash":"0123abcde"})", false},
      {R"({"line":0,"hash":"0123abcd"})", false}, {R"({"line":-3,"hash":"0123abcd"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    json value = json::parse(c.json);
    if (c.valid) {
      EXPECT_NO_THROW((void)FoldEntry::fromJSON(JSONReader(value)));
      continue;
    }
    try {
      (void)FoldEntry::fromJSON(JSONReader(value));
      FAIL();
    } catch (const DecodingError& error) {
      EXPECT_EQ(error.kind, DecodingError::Kind::dataCorrupted);
      EXPECT_EQ(error.codingPath, std::vector<std::string>{"line"});
      EXPECT_EQ(error.description(),
                "fold entry " + std::to_string(value["line"].get<int>()) + " " + value["hash"].get<std::string>());
    }
  }
  EXPECT_EQ((FoldEntry{2, "aaaaaaaa"}).toJSON().dump(), R"({"line":2,"hash":"aaaaaaaa"})");
}

json entries(std::size_t count, int firstLine = 1) {
  json array = json::array();
  for (std::size_t i = 0; i < count; ++i) array.push_back({{"line", firstLine + int(i)}, {"hash", "0123abcd"}});
  return array;
}

TEST(FoldListTest, StepsOverUnusableElementsAndKeepsAtMostTenThousand) {
  json mixed = json::parse(
      R"([{"line":1,"hash":"0123abcd"},"x",5,null,{},{"line":0,"hash":"0123abcd"},{"line":9,"hash":"ffffffff","extra":1}])");
  EXPECT_EQ(FoldEntry::valid(mixed), (std::vector<FoldEntry>{{1, "0123abcd"}, {9, "ffffffff"}}));
  EXPECT_TRUE(FoldEntry::valid(json::array()).empty());
  EXPECT_EQ(FoldEntry::valid(entries(10'001)).size(), 10'000u);

  json full = entries(10'000);
  full.push_back("unusable");
  EXPECT_EQ(FoldEntry::valid(full).size(), 10'000u);
  json leading = json::array({"a", 1, nullptr, json::object(), false});
  for (const json& entry : entries(10'000)) leading.push_back(entry);
  EXPECT_EQ(FoldEntry::valid(leading).size(), 10'000u);

  json twins = json::array({{{"line", 3}, {"hash", "abcdef01"}}, {{"line", 3}, {"hash", "abcdef01"}}});
  EXPECT_EQ(FoldEntry::valid(twins).size(), 2u);
  for (const json& notList : {json::object(), json("x"), json(nullptr)}) {
    EXPECT_THROW((void)FoldEntry::valid(notList), DecodingError);
  }
}

}  // namespace
}  // namespace ravo
