#include <gtest/gtest.h>

#include <set>

#include "RavoNotesAutomation/MCP/MCPToolCatalog.h"

namespace ravo {
namespace {

TEST(MCPToolCatalog, ListsTheTwentyEightToolsInOrder) {
  const std::vector<std::string> expected = {
      "create_note",
      "get_note",
      "app_open_note",
      "read_note_content",
      "read_note_outline",
      "app_get_selection",
      "list_notes",
      "search_notes",
      "search_in_note",
      "append_to_note",
      "overwrite_note",
      "edit_note",
      "list_pins",
      "add_pins",
      "remove_pins",
      "archive_note",
      "trash_note",
      "restore_note",
      "list_tags",
      "add_tags",
      "remove_tags",
      "rename_tag",
      "delete_tag",
      "list_attachments",
      "add_attachment_from_url",
      "delete_attachment",
      "create_note_from_template",
      "capture_thought",
  };
  EXPECT_EQ(MCPToolCatalog::toolNames(), expected);
  EXPECT_EQ(MCPToolCatalog::tools().size(), 28u);
  EXPECT_TRUE(MCPToolCatalog::contains("list_notes"));
  EXPECT_FALSE(MCPToolCatalog::contains("LIST_NOTES"));
}

TEST(MCPToolCatalog, TitlesAndHints) {
  struct Case {
    std::string name, title;
    bool readOnly, destructive, idempotent;
  };
  const Case cases[] = {
      {"create_note", "Create Note", false, false, false},
      {"get_note", "Get Note", true, false, true},
      {"app_get_selection", "Get Editor Selection", true, false, true},
      {"search_in_note", "Search Within Note", true, false, true},
      {"overwrite_note", "Overwrite Note", false, true, true},
      {"edit_note", "Edit Note", false, true, false},
      {"restore_note", "Restore Note", false, false, true},
      {"add_attachment_from_url", "Add Attachment From URL", false, false, false},
      {"capture_thought", "Capture Thought", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& names = MCPToolCatalog::toolNames();
    const auto index = std::find(names.begin(), names.end(), c.name) - names.begin();
    const JSONValue& tool = MCPToolCatalog::tools()[static_cast<std::size_t>(index)];
    EXPECT_EQ(tool.member("title")->stringValue(), c.title);
    const JSONValue* hints = tool.member("annotations");
    EXPECT_EQ(hints->text(true),
              JSONValue::object(
                  {{"destructiveHint", c.destructive}, {"idempotentHint", c.idempotent}, {"readOnlyHint", c.readOnly}})
                  .text(true));
  }
}

// Every schema keyword and type must be one that clients of this server can rely on.
void checkSchema(const JSONValue& schema, const std::string& where) {
  static const std::set<std::string> keywords = {"type",    "properties", "items", "required", "additionalProperties",
                                                 "minimum", "description"};
  static const std::set<std::string> types = {"object", "array", "string", "integer", "boolean"};
  ASSERT_TRUE(schema.isObject()) << where;
  for (const auto& key : schema.keys()) {
    EXPECT_TRUE(keywords.count(key)) << where << ": " << key;
  }
  ASSERT_TRUE(schema.member("type")) << where;
  EXPECT_TRUE(types.count(std::string(*schema.member("type")->stringValue()))) << where;
  if (const JSONValue* properties = schema.member("properties")) {
    for (const auto& [name, property] : *properties->objectValue()) checkSchema(property, where + "." + name);
  }
  if (const JSONValue* items = schema.member("items")) checkSchema(*items, where + "[]");
  if (const JSONValue* minimum = schema.member("minimum")) {
    EXPECT_EQ(minimum->intValue(), 0) << where;
  }
}

TEST(MCPToolCatalog, EveryToolHasSixMembersAndPlainSchemas) {
  for (const JSONValue& tool : MCPToolCatalog::tools()) {
    const std::string name(*tool.member("name")->stringValue());
    SCOPED_TRACE(name);
    std::vector<std::string> keys = tool.keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"annotations", "description", "inputSchema", "name", "outputSchema", "title"}));
    EXPECT_FALSE(tool.member("description")->stringValue()->empty());
    const JSONValue& input = *tool.member("inputSchema");
    EXPECT_EQ(input.member("type")->stringValue(), "object");
    EXPECT_EQ(input.member("additionalProperties")->boolValue(), false);
    for (const auto& [argument, property] : *input.member("properties")->objectValue()) {
      EXPECT_TRUE(property.member("description")) << argument;
    }
    checkSchema(input, name + ".input");
    checkSchema(*tool.member("outputSchema"), name + ".output");
  }
}

TEST(MCPToolCatalog, RequiredFieldsFollowTheSchemaOrder) {
  const auto& required = MCPToolCatalog::requiredFields();
  EXPECT_EQ(required.size(), 28u);
  EXPECT_EQ(required.at("overwrite_note"), (std::vector<std::string>{"content", "baseHash"}));
  EXPECT_EQ(required.at("rename_tag"), (std::vector<std::string>{"old", "new"}));
  EXPECT_EQ(required.at("search_notes"), std::vector<std::string>{"query"});
  EXPECT_EQ(required.at("capture_thought"), std::vector<std::string>{"text"});
  EXPECT_TRUE(required.at("list_notes").empty());
  EXPECT_TRUE(required.at("create_note").empty());
}

TEST(MCPToolCatalog, SpotChecksOfSchemasAndTexts) {
  const auto tool = [](std::string_view name) -> const JSONValue& {
    for (const JSONValue& t : MCPToolCatalog::tools()) {
      if (t.member("name")->stringValue() == name) return t;
    }
    throw std::runtime_error("no tool");
  };
  const JSONValue& listNotes = tool("list_notes");
  EXPECT_EQ(listNotes.member("inputSchema")->member("properties")->member("limit")->text(true),
            R"({"description":"Maximum number of notes to return. 0 returns only the total, without any notes.",)"
            R"("minimum":0,"type":"integer"})");
  const JSONValue& editItems =
      *tool("edit_note").member("inputSchema")->member("properties")->member("edits")->member("items");
  EXPECT_EQ(editItems.member("required")->text(true), R"(["find"])");
  EXPECT_EQ(editItems.member("additionalProperties")->boolValue(), false);
  EXPECT_EQ(tool("edit_note").member("outputSchema")->member("required")->text(true), R"(["ops","changedMetadata"])");
  const JSONValue& metadata = *tool("get_note").member("outputSchema")->member("properties")->member("metadata");
  EXPECT_EQ(metadata.member("required")->text(true),
            R"(["id","title","locked","length","created","modified","pins","location","todos","done","tags",)"
            R"("attachments"])");
  EXPECT_EQ(metadata.member("properties")->member("location")->member("description")->stringValue(),
            "Where the note lives: notes, trash or archive.");
  EXPECT_EQ(tool("app_open_note").member("outputSchema")->text(true), R"({"properties":{},"type":"object"})");
  EXPECT_EQ(tool("create_note_from_template").member("description")->stringValue(),
            "Create a new note from a template: a note tagged #template (or a nested #template/\xE2\x80\xA6), given "
            "by its title or id. `title` fills {{title}}; `tags` are added like create_note's tags. Returns the same "
            "fields as create_note.");
}

}  // namespace
}  // namespace ravo
