#include <gtest/gtest.h>

#include "RavoNotesAutomation/JSON/JSONValue.h"
#include "RavoNotesAutomation/MCP/ClaudeConfig.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"

namespace ravo {
namespace {

using Tags = std::vector<std::string>;

TEST(ClaudeConfig, CleansTagListsAsTyped) {
  struct Case {
    Tags typed;
    Tags cleaned;
  };
  const Case cases[] = {
      {{" #work ", " ", "#home/kids"}, {"work", "home/kids"}},
      {{"#", "  \n", ""}, {}},
      {{"##double", "# spaced ", "Work", "work"}, {"#double", "spaced", "Work", "work"}},
      {{"\xE2\x80\x83#it's\xE2\x80\xA8"}, {"it's"}},  // em space and line separator
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.empty() ? "" : c.typed.front());
    EXPECT_EQ(ClaudeConfig::cleanedTags(c.typed), c.cleaned);
  }
  EXPECT_EQ(ClaudeConfig::serverArguments({" #work ", " ", "#home/kids"}, {}),
            (Tags{"mcp-server", "--only-tags", "work,home/kids"}));
  EXPECT_EQ(ClaudeConfig::serverArguments({}, {"private"}), (Tags{"mcp-server", "--exclude-tags", "private"}));
  EXPECT_EQ(ClaudeConfig::serverArguments({"#"}, {" "}), Tags{"mcp-server"});
}

TEST(ClaudeConfig, DesktopConfigIsTheWholeFile) {
  EXPECT_EQ(ClaudeConfig::desktopConfig("/Users/me/.local/bin/ravonotes", {"work"}, {}),
            "{\n"
            "  \"mcpServers\": {\n"
            "    \"ravonotes\": {\n"
            "      \"command\": \"/Users/me/.local/bin/ravonotes\",\n"
            "      \"args\": [\"mcp-server\", \"--only-tags\", \"work\"]\n"
            "    }\n"
            "  }\n"
            "}");
  const std::string odd = ClaudeConfig::desktopConfig("/tmp/a\"b\\c/ravonotes", {"it's"}, {"x"});
  EXPECT_NE(odd.find("\"command\": \"/tmp/a\\\"b\\\\c/ravonotes\",\n"), std::string::npos);
  EXPECT_NE(odd.find("\"args\": [\"mcp-server\", \"--only-tags\", \"it's\", \"--exclude-tags\", \"x\"]\n"),
            std::string::npos);
  // The text is a valid configuration file.
  const JSONValue parsed = JSONValue::parse(odd);
  EXPECT_EQ(parsed.member("mcpServers")->member("ravonotes")->member("command")->stringValue(),
            "/tmp/a\"b\\c/ravonotes");
  EXPECT_NE(ClaudeConfig::desktopConfig("/x", {}, {}).find("\"args\": [\"mcp-server\"]\n"), std::string::npos);
}

TEST(ClaudeConfig, CodeCommandQuotesPathAndLists) {
  EXPECT_EQ(ClaudeConfig::codeCommand("/Users/me/.local/bin/ravonotes", {"work", "home/kids"}, {"private"}),
            "claude mcp add ravonotes -- '/Users/me/.local/bin/ravonotes' mcp-server --only-tags 'work,home/kids' "
            "--exclude-tags 'private'");
  EXPECT_EQ(ClaudeConfig::codeCommand("/opt/it's/ravonotes", {"it's"}, {}),
            "claude mcp add ravonotes -- '/opt/it'\\''s/ravonotes' mcp-server --only-tags 'it'\\''s'");
  EXPECT_EQ(ClaudeConfig::codeCommand("/x", {}, {}), "claude mcp add ravonotes -- '/x' mcp-server");
}

TEST(ClaudeConfig, UnknownTagsAreLookedUpOncePerKey) {
  const AppDatabase database = AppDatabase::inMemory();
  database.pool()->write([](Database& db) {
    db.execute(
        "INSERT INTO tag (id, pathKey, displayPath) VALUES ('t1', 'work', 'work'), "
        "('t2', 'home/kids', 'home/kids')");
  });
  const auto unknown =
      ClaudeConfig::unknownTags({" #Work", "nosuch", "#NoSuch", "home/kids", "#"}, {"private", "work"}, database);
  EXPECT_EQ(unknown.onlyTags, Tags{"nosuch"});
  EXPECT_EQ(unknown.excludeTags, Tags{"private"});

  const auto none = ClaudeConfig::unknownTags({}, {}, database);
  EXPECT_TRUE(none.onlyTags.empty());
  EXPECT_TRUE(none.excludeTags.empty());
}

TEST(ClaudeConfig, UnknownTagsGiveNothingWhenTheReadFails) {
  const AppDatabase database = AppDatabase::inMemory();
  database.pool()->write([](Database& db) { db.execute("DROP TABLE note_tag; DROP TABLE note_pin; DROP TABLE tag"); });
  const auto unknown = ClaudeConfig::unknownTags({"work"}, {"x"}, database);
  EXPECT_TRUE(unknown.onlyTags.empty());
  EXPECT_TRUE(unknown.excludeTags.empty());
}

}  // namespace
}  // namespace ravo
