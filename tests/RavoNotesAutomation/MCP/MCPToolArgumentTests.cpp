#include <gtest/gtest.h>

#include "RavoNotesAutomation/MCP/MCPToolRequests.h"
#include "RavoNotesAutomation/MCP/MCPTools.h"

namespace ravo {
namespace {

// The code and message a call fails with before it needs the library.
std::string refusal(const std::string& tool, std::string_view arguments) {
  MCPTools tools;
  try {
    (void)tools.callTool(tool, JSONValue::parse(arguments));
  } catch (const AutomationError& error) {
    return std::string(rawValue(error.code)) + ": " + error.message;
  }
  return "(accepted)";
}

// Arguments that pass every check reach the work, which needs the library.
constexpr std::string_view passes = "(passes the checks)";

std::string outcome(const std::string& tool, std::string_view arguments) {
  std::string result = refusal(tool, arguments);
  // With no library at hand, a call that passed its checks fails when it
  // asks for the library (or, for a tool without its work yet, right there).
  const bool reachedTheLibrary =
      result == "library_unavailable: No library is available" || result == "internal: Not implemented: " + tool;
  return reachedTheLibrary ? std::string(passes) : result;
}

TEST(MCPToolArguments, RefusalsBeforeTheLibraryIsOpened) {
  struct Case {
    std::string tool;
    std::string arguments;
    std::string expected;
  };
  const Case cases[] = {
      // Required fields come from the catalogue, in its order.
      {"search_notes", R"({})", "usage: missing required field: query"},
      {"search_notes", R"({"query":null})", "usage: missing required field: query"},
      {"search_notes", R"({"query":""})", "usage: Query is required"},
      {"search_notes", R"({"query":"x","limit":-1})", "usage: Limit must be non-negative"},
      {"search_notes", R"({"query":"x"})", std::string(passes)},
      {"overwrite_note", R"({"id":"x"})", "usage: missing required field: content"},
      {"overwrite_note", R"({"id":"x","content":"c"})", "usage: missing required field: baseHash"},
      {"capture_thought", R"({"title":"t"})", "usage: missing required field: text"},
      {"capture_thought", R"({"text":"a","title":"t"})", "usage: Unknown field: title"},
      {"capture_thought", R"({"text":"a","text2":null})", "usage: Unknown field: text2"},
      {"capture_thought", R"({"text":" \n\t "})", "usage: text must not be empty"},
      {"capture_thought", R"({"text":"idea"})", std::string(passes)},
      {"list_tags", R"({"foo":1})", std::string(passes)},
      {"list_tags", R"({"id":"a","title":"b"})", "usage: Provide note ID or title, not both"},
      // list_notes
      {"list_notes", R"({"limit":5.0})", std::string(passes)},
      {"list_notes", R"({"limit":5.5})", "usage: Invalid value for limit"},
      {"list_notes", R"({"limit":"5"})", "usage: Invalid value for limit"},
      {"list_notes", R"({"limit":1e300})", "usage: Invalid value for limit"},
      {"list_notes", R"({"limit":-1})", "usage: Limit must be non-negative"},
      {"list_notes", R"({"offset":-3})", "usage: Offset must be non-negative"},
      {"list_notes", R"({"location":"Notes"})", "usage: Invalid location: Notes"},
      {"list_notes", R"({"location":"all","sort":"title:asc"})", std::string(passes)},
      {"list_notes", R"({"sort":"size"})", "usage: invalid sort field: size (valid: pinned, modified, created, title)"},
      {"list_notes", R"({"includeContent":"yes"})", "usage: Invalid value for includeContent"},
      // Selectors
      {"get_note", R"({})", "usage: Note ID or title is required"},
      {"get_note", R"({"id":"a","title":"b"})", "usage: Provide note ID or title, not both"},
      {"get_note", R"({"id":"","title":""})", "usage: Provide note ID or title, not both"},
      {"get_note", R"({"id":"a","includeContent":1})", "usage: Invalid value for includeContent"},
      {"get_note", R"({"id":"a","extra":[1]})", std::string(passes)},
      {"get_note", R"({"id":7})", "usage: Invalid value for id"},
      {"archive_note", R"({"title":null})", "usage: Note ID or title is required"},
      // Section reading
      {"read_note_content", R"({"id":"a","address":"## X","offset":0})",
       "usage: Provide address or offset/limit, not both"},
      {"read_note_content", R"({"id":"a","address":"## X","limit":"bad"})",
       "usage: Provide address or offset/limit, not both"},
      {"read_note_content", R"({"id":"a","address":"## X","offset":null})", std::string(passes)},
      {"read_note_content", R"({"id":"a","offset":-1})", "usage: Offset must be non-negative"},
      {"search_in_note", R"({"id":"a"})", "usage: missing required field: string"},
      {"search_in_note", R"({"id":"a","string":"x","context":-1})", "usage: Context must be non-negative"},
      {"search_in_note", R"({"string":"x"})", "usage: Note ID or title is required"},
      // Creation
      {"create_note", R"({})", std::string(passes)},
      {"create_note", R"({"ifNotExists":true,"title":" \r\n\n "})", "usage: --if-not-exists requires a title"},
      {"create_note", R"({"ifNotExists":true})", "usage: --if-not-exists requires a title"},
      {"create_note", R"({"ifNotExists":true,"title":"T"})", std::string(passes)},
      {"create_note", R"({"tags":["#work/draft"]})", std::string(passes)},
      {"create_note", R"({"tags":["ok","#"]})", "usage: A tag name must not be empty"},
      {"create_note", R"({"tags":["a",2]})", "usage: Invalid value for tags"},
      {"create_note_from_template", R"({"template":null})", "usage: missing required field: template"},
      // Editing
      {"append_to_note", R"({"id":"a","content":"x","position":"middle"})",
       "usage: Invalid position: middle (use beginning or end)"},
      {"append_to_note", R"({"id":"a","content":null})", "usage: missing required field: content"},
      {"append_to_note", R"({"id":"a","content":"x","position":"beginning"})", std::string(passes)},
      {"edit_note", R"({"id":"a","edits":[]})", "usage: At least one edit is required"},
      {"edit_note", R"({"id":"a","edits":{}})", "usage: Invalid value for edits"},
      {"edit_note", R"({"id":"a","edits":[1]})", "usage: Invalid value for edits"},
      {"edit_note", R"({"id":"a","edits":[{"replace":"x"}]})", "usage: missing required field: edits[0].find"},
      {"edit_note", R"({"id":"a","edits":[{"find":"a","delete":true},{"find":3,"delete":true}]})",
       "usage: Invalid value for edits[1].find"},
      {"edit_note", R"({"id":"a","edits":[{"find":"a","replace":5}]})", "usage: Invalid value for edits[0].replace"},
      {"edit_note", R"({"id":"a","edits":[{"find":"a","replace":"b","delete":true}]})",
       "usage: edits[0] needs exactly one of replace, insertAfter, insertBefore or delete"},
      {"edit_note", R"({"id":"a","edits":[{"find":"a","delete":false}]})",
       "usage: edits[0] needs exactly one of replace, insertAfter, insertBefore or delete"},
      {"edit_note", R"({"id":"a","edits":[{"find":"a","delete":true},{"find":"b"}]})",
       "usage: edits[1] needs exactly one of replace, insertAfter, insertBefore or delete"},
      {"edit_note", R"({"id":"a","edits":[{"find":"a","insertAfter":"b","all":true,"word":true}]})",
       std::string(passes)},
      // Tags, pins, locations
      {"add_pins", R"({"id":"a","targets":[]})", "usage: At least one pin target is required"},
      {"remove_pins", R"({"id":"a"})", "usage: missing required field: targets"},
      {"add_tags", R"({"id":"a","tags":["a",2]})", "usage: Invalid value for tags"},
      {"add_tags", R"({"id":"a","tags":[]})", "usage: At least one tag is required"},
      {"rename_tag", R"({"old":"a"})", "usage: missing required field: new"},
      {"delete_tag", R"({"tag":"#"})", "usage: A tag name must not be empty"},
      {"rename_tag", R"({"old":"a","new":"#idea"})", "usage: #idea is a reserved tag name"},
      {"rename_tag", R"({"old":"a","new":"b","force":true})", std::string(passes)},
      // Attachments
      {"add_attachment_from_url", R"({"id":"a","url":"   "})", "usage: missing required field: url"},
      {"add_attachment_from_url", R"({"id":"a","url":"https://example.com/a.png","filename":"  "})",
       std::string(passes)},
      {"delete_attachment", R"({"id":"a","filename":"   "})", "usage: missing required field: filename"},
      // Application
      {"app_open_note", R"({"id":"a","selectionText":""})", "usage: Selection text must not be empty"},
      {"app_open_note", R"({"id":"a","selectionText":"x","selectionOffset":1})",
       "usage: Provide selection text or selection offset, not both"},
      {"app_open_note", R"({"id":"a","selectionOffset":-1})", "usage: Selection offset must be non-negative"},
      {"app_open_note", R"({"id":"a","selectionLength":-1})", "usage: Selection length must be non-negative"},
      {"app_get_selection", R"({"includeContent":0})", "usage: Invalid value for includeContent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.arguments);
    EXPECT_EQ(outcome(c.tool, c.arguments), c.expected);
  }
}

TEST(MCPToolArguments, ParsedRequestsKeepWhatWasGiven) {
  using namespace mcptools;
  const auto open = parseAppOpenNote(MCPArguments(JSONValue::parse(R"({"id":"a","selectionLength":5})")));
  EXPECT_EQ(open.selectionLength, std::nullopt);  // a length without an offset is dropped
  EXPECT_EQ(open.selectionOffset, std::nullopt);

  const auto caret = parseAppOpenNote(MCPArguments(JSONValue::parse(R"({"title":"T","selectionOffset":3})")));
  EXPECT_EQ(caret.selectionOffset, 3);
  EXPECT_EQ(caret.note, NoteSelector::byTitle("T"));

  const auto edits = parseEditNote(MCPArguments(JSONValue::parse(
      R"({"id":"a","edits":[{"find":"x","insertBefore":"y","ignoreCase":true},{"find":"z","delete":true}]})")));
  ASSERT_EQ(edits.edits.size(), 2u);
  EXPECT_EQ(edits.edits[0].action, ToolEdit::Action::insertBefore);
  EXPECT_EQ(edits.edits[0].text, "y");
  EXPECT_TRUE(edits.edits[0].ignoreCase);
  EXPECT_EQ(edits.edits[1].index, 1u);
  EXPECT_EQ(edits.edits[1].action, ToolEdit::Action::remove);

  const auto list = parseListNotes(MCPArguments(JSONValue::parse(R"({"limit":0,"tag":"#"})")));
  EXPECT_EQ(list.limit, 0);
  EXPECT_EQ(list.offset, 0);
  EXPECT_EQ(list.location, LocationFilter::notes);
  EXPECT_EQ(list.sort, SortSpec::parse(std::nullopt));

  const auto attachment = parseAddAttachment(
      MCPArguments(JSONValue::parse(R"({"id":"a","url":"  https://x.test/a b.png \n","filename":" f.png "})")));
  EXPECT_EQ(attachment.url, "https://x.test/a b.png");
  EXPECT_EQ(attachment.filename, " f.png ");  // passed on unchanged
}

}  // namespace
}  // namespace ravo
