#include <gtest/gtest.h>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Engine/EditEngine.h"
#include "RavoNotesCore/Attachments/AttachmentMarkdown.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using testing::expectError;

using Target = NoteSections::Target;

std::string visible(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

TEST(EditEngineLinesTest, LineTableAndEndings) {
  const auto lines = EditEngine::lineStarts("a\r\nb\n");
  EXPECT_EQ(lines.starts, (std::vector<std::int64_t>{0, 3, 5}));
  EXPECT_EQ(EditEngine::lineBytes(lines, 0), "a");
  EXPECT_EQ(EditEngine::lineBytes(lines, 2), "");
  EXPECT_EQ(EditEngine::lineEnding(lines), "\r\n");
  EXPECT_EQ(EditEngine::lineEnding(EditEngine::lineStarts("a\nb\r\n")), "\n");
  EXPECT_EQ(EditEngine::lineEnding(EditEngine::lineStarts("one line")), "\n");
}

TEST(EditEngineLinesTest, ContentLineBounds) {
  //                    0   2  5        13
  const std::string text = "\n \t\nbody\r\n\x0B\nlast";
  const auto lines = EditEngine::lineStarts(text);
  EXPECT_EQ(EditEngine::firstContentLineStart(lines, 0, 17), 4);
  EXPECT_EQ(EditEngine::firstContentLineStart(lines, 1, 17), 4);   // line 0 starts before lower
  EXPECT_EQ(EditEngine::firstContentLineStart(lines, 5, 17), 12);  // "body" starts before 5
  EXPECT_EQ(EditEngine::firstContentLineStart(lines, 3, 3), std::nullopt);
  EXPECT_EQ(EditEngine::lastContentLineEnd(lines, 0, 12), 10);
  EXPECT_EQ(EditEngine::lastContentLineEnd(lines, 0, 16), 16);  // "last" judged whole, capped at upper
  EXPECT_EQ(EditEngine::lastContentLineEnd(lines, 0, 4), std::nullopt);
  EXPECT_EQ(EditEngine::lastContentLineEnd(lines, 5, 10), std::nullopt);  // "body" starts before lower
}

TEST(EditEngineLinesTest, FootnoteDefinitions) {
  const std::pair<const char*, bool> cases[] = {
      {"[^1]: note", true},  {"   [^x]:", true},       {"   [^x]: y", true}, {"    [^1]: indented", false},
      {"[^]: empty", false}, {"[^1] no colon", false}, {"[^1]", false},      {"\t[^1]: tab", false},
  };
  for (const auto& [line, expected] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(EditEngine::isFootnoteDefinition(EditEngine::lineStarts(line), 0), expected);
  }
}

struct InsertCase {
  const char* name;
  std::string text;
  InsertPosition position;
  TagPosition tags;
  std::string expected;
};

TEST(EditEngineInsertTest, WholeNote) {
  const auto end = InsertPosition::end;
  const auto beginning = InsertPosition::beginning;
  const InsertCase cases[] = {
      {"empty note", "", end, TagPosition::bottom, "X\n"},
      {"title without line feed", "Title", end, TagPosition::bottom, "Title\nX\n"},
      {"above blank and trailing tag", "Title\nbody\n\n#tag\n", end, TagPosition::bottom, "Title\nbody\nX\n\n#tag\n"},
      {"below leading tags", "Title\n#tag\nbody\n", beginning, TagPosition::bottom, "Title\n#tag\nX\nbody\n"},
      {"title and tag, bottom, end", "Title\n#tag\n", end, TagPosition::bottom, "Title\nX\n#tag\n"},
      {"title and tag, top, end", "Title\n#tag\n", end, TagPosition::top, "Title\n#tag\nX\n"},
      {"title and tag, bottom, beginning", "Title\n#tag\n", beginning, TagPosition::bottom, "Title\nX\n#tag\n"},
      {"title and tag, top, beginning", "Title\n#tag\n", beginning, TagPosition::top, "Title\n#tag\nX\n"},
      {"above footnotes", "Title\nbody\n[^1]: note\n\n    more\n", end, TagPosition::bottom,
       "Title\nbody\nX\n[^1]: note\n\n    more\n"},
      {"CRLF note", "Title\r\nbody\nmore", end, TagPosition::bottom, "Title\r\nbody\nmore\r\nX\r\n"},
      {"LF first line wins", "Title\nbody\r\n", end, TagPosition::bottom, "Title\nbody\r\nX\n"},
      {"blank line ends leading tags", "Title\n\n#tag\nbody\n", beginning, TagPosition::bottom,
       "Title\nX\n\n#tag\nbody\n"},
      {"front matter", "---\na: b\n---\nTitle\nbody\n", beginning, TagPosition::bottom,
       "---\na: b\n---\nTitle\nX\nbody\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const NoteSections note(row.text);
    EXPECT_EQ(visible(EditEngine::insert("X", row.position, std::nullopt, note, row.tags).text), visible(row.expected));
  }
}

TEST(EditEngineInsertTest, SectionsAndOffsets) {
  const NoteSections note("Title\n# A\nintro\n## B\nb text\n\n# C\n");
  auto inserted = EditEngine::insert("X", InsertPosition::beginning, Target::section(0), note, TagPosition::bottom);
  EXPECT_EQ(visible(inserted.text), visible("Title\n# A\nX\nintro\n## B\nb text\n\n# C\n"));
  EXPECT_EQ(inserted.offset, 10);
  inserted = EditEngine::insert("X\n", InsertPosition::end, Target::section(0), note, TagPosition::bottom);
  EXPECT_EQ(visible(inserted.text), visible("Title\n# A\nintro\n## B\nb text\nX\n\n# C\n"));
  inserted = EditEngine::insert("X", InsertPosition::end, Target::lead(), note, TagPosition::bottom);
  EXPECT_EQ(visible(inserted.text), visible("Title\nX\n# A\nintro\n## B\nb text\n\n# C\n"));

  const NoteSections bare("Title");
  inserted = EditEngine::insert("X", InsertPosition::end, std::nullopt, bare, TagPosition::bottom);
  EXPECT_EQ(inserted.offset, 6);  // past the separator it added
  inserted = EditEngine::insert("", InsertPosition::end, std::nullopt, bare, TagPosition::bottom);
  EXPECT_EQ(inserted.text, "Title");
  EXPECT_EQ(inserted.offset, 5);
}

TEST(EditEngineReplaceTest, Sections) {
  const NoteSections note("Title\n# A\nintro\n## B\nold\n\n## C\nc\n");
  struct Case {
    const char* name;
    std::string content;
    Target target;
    std::string expected;
  };
  const Case cases[] = {
      {"same level heading may change text", "## New\nnew", Target::section(1),
       "Title\n# A\nintro\n## New\nnew\n\n## C\nc\n"},
      {"empty content deletes the section", "", Target::section(0), "Title\n"},
      {"preamble", "fresh", Target::preambleOf(0), "Title\n# A\nfresh\n## B\nold\n\n## C\nc\n"},
      {"lead", "Other", Target::lead(), "Other\n# A\nintro\n## B\nold\n\n## C\nc\n"},
      {"content ending in a blank line", "## B\nx\n\n", Target::section(1), "Title\n# A\nintro\n## B\nx\n\n## C\nc\n"},
      {"content starting with a blank line", "\nfresh", Target::preambleOf(0),
       "Title\n# A\n\nfresh\n## B\nold\n\n## C\nc\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(visible(EditEngine::replaceSection(row.content, note, row.target)), visible(row.expected));
  }
  EXPECT_EQ(EditEngine::replaceSection("anything", note, std::nullopt), "anything");
}

TEST(EditEngineReplaceTest, KeepsCRLFBeforeNextHeading) {
  const NoteSections note("# A\r\nold\r\n\r\n# B\r\n");
  EXPECT_EQ(visible(EditEngine::replaceSection("# A\r\nnew", note, Target::section(0))),
            visible("# A\r\nnew\r\n\r\n# B\r\n"));
}

TEST(EditEngineReplaceTest, HeadingRules) {
  const NoteSections note("# A\nintro\n## B\nold\n");
  const AutomationError levelTwo(ErrorCode::usage,
                                 "The new content has to start with the section's own heading (a level-2 heading)");
  EXPECT_EQ(
      expectError<AutomationError>([&] { (void)EditEngine::replaceSection("### B\nx", note, Target::section(1)); }),
      levelTwo);
  EXPECT_EQ(
      expectError<AutomationError>([&] { (void)EditEngine::replaceSection("no heading", note, Target::section(1)); }),
      levelTwo);
  EXPECT_EQ(expectError<AutomationError>(
                [&] { (void)EditEngine::replaceSection("## X\nbody", note, Target::preambleOf(0)); }),
            AutomationError(ErrorCode::usage, "Preamble content must not begin with a heading"));
}

TEST(EditEngineApplyTest, Batches) {
  const NoteSections note("aaaa");
  auto applied = EditEngine::apply({{"aa", EditAction::replace("b"), true}}, note, std::nullopt);
  EXPECT_EQ(applied.text, "bb");
  applied = EditEngine::apply({{"aa", EditAction::replace("b")}}, note, std::nullopt);
  EXPECT_EQ(applied.text, "baa");

  // A later edit finds what an earlier one inserted and moves its offset.
  const NoteSections words("one two");
  applied = EditEngine::apply({{"two", EditAction::insertBefore("new ")}, {"new", EditAction::insertBefore(">")}},
                              words, std::nullopt);
  EXPECT_EQ(applied.text, "one >new two");
  EXPECT_EQ(applied.offsets, (std::vector<std::pair<std::size_t, std::int64_t>>{{0, 9}, {1, 5}}));

  applied =
      EditEngine::apply({{"one ", EditAction::remove()}, {"two", EditAction::insertAfter("!")}}, words, std::nullopt);
  EXPECT_EQ(applied.text, "two!");
}

TEST(EditEngineApplyTest, StaysInsideTheTargetAsItGrows) {
  const NoteSections note("# A\nx\n# B\nx\n");
  const auto applied = EditEngine::apply({{"x", EditAction::replace("xx")}, {"x", EditAction::insertAfter("y"), true}},
                                         note, Target::section(0));
  EXPECT_EQ(applied.text, "# A\nxyxy\n# B\nx\n");
}

TEST(EditEngineApplyTest, UnmatchedEditFailsTheBatch) {
  const NoteSections note("alpha beta gamma");
  const AutomationError error = expectError<AutomationError>([&] {
    (void)EditEngine::apply(
        {{"alpha", EditAction::remove()}, {"delta", EditAction::remove()}, {"gamma", EditAction::remove()}}, note,
        std::nullopt);
  });
  EXPECT_EQ(error.code, ErrorCode::notFound);
  EXPECT_EQ(error.message, "No match for 1 of 3 edits; nothing was written.");
  ASSERT_TRUE(error.details);
  EXPECT_EQ(error.details->text(false),
            R"({"edits":[{"index":0,"matched":true},{"index":1,"matched":false},{"index":2,"matched":true}]})");
}

TEST(EditEngineApplyTest, MapOffset) {
  const std::vector<EditEngine::Change> changes = {{{2, 4}, "xyz"}, {{6, 6}, "ab"}};
  const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 0}, {2, 2}, {3, 2}, {4, 5}, {6, 9}, {7, 10}};
  for (const auto& [before, after] : cases) {
    SCOPED_TRACE(before);
    EXPECT_EQ(EditEngine::mapOffset(before, changes), after);
  }
}

TEST(EditEngineAttachmentsTest, ConfirmationSets) {
  EXPECT_NO_THROW(EditEngine::confirmDroppedAttachments({}, std::nullopt));
  EXPECT_NO_THROW(EditEngine::confirmDroppedAttachments({"Photo.PNG"}, std::vector<std::string>{"photo.png"}));
  EXPECT_NO_THROW(
      EditEngine::confirmDroppedAttachments({"Cafe\xCC\x81.jpg"}, std::vector<std::string>{"caf\xC3\xA9.JPG"}));
  EXPECT_EQ(expectError<AutomationError>([] {
              EditEngine::confirmDroppedAttachments({"a.png"}, std::vector<std::string>{"a.png", "b.png"});
            }),
            AutomationError(ErrorCode::attachmentsRemoved,
                            "Attachments would be dropped: a.png. List them in expectedRemovedAttachments to confirm.",
                            JSONValue::object({{"removed", JSONValue::array({"a.png"})}})));
  EXPECT_EQ(expectError<AutomationError>([] {
              EditEngine::confirmDroppedAttachments({}, std::vector<std::string>{"a.png", "b.png"});
            }),
            AutomationError(
                ErrorCode::attachmentsRemoved,
                "No attachment would be dropped, but expectedRemovedAttachments names: a.png, b.png.",
                JSONValue::object(
                    {{"removed", JSONValue::emptyObject().isObject() ? JSONValue(JSONValue::Array{}) : JSONValue()}})));
}

TEST(EditEngineChangedFieldsTest, ReportsChangedEntriesSortedWithoutContent) {
  const JSONValue before = JSONValue::object({{"title", "T"}, {"length", 3}, {"tags", JSONValue::array({})}});
  const JSONValue after = JSONValue::object(
      {{"title", "T"}, {"length", 5}, {"tags", JSONValue::array({"x"})}, {"content", "hello"}, {"extra", true}});
  EXPECT_EQ(EditEngine::changedFields(before, after).text(false), R"({"extra":true,"length":5,"tags":["x"]})");
  EXPECT_EQ(EditEngine::changedFields(after, after).text(false), "{}");
  EXPECT_EQ(EditEngine::changedFields(before, JSONValue(3)).text(false), "{}");
}

}  // namespace
}  // namespace ravo

namespace ravo {
namespace {

TEST(EditEngineAttachmentsTest, DroppedNamesInOldTextOrder) {
  const std::string photo = AttachmentMarkdown::link("Photo.png");
  const std::string report = AttachmentMarkdown::link("report.pdf");
  const std::string oldText = "T\n" + report + "\n" + photo + "\n" + AttachmentMarkdown::link("photo.PNG") + "\n";
  EXPECT_EQ(EditEngine::droppedAttachments(oldText, "T\n"), (std::vector<std::string>{"report.pdf", "Photo.png"}));
  EXPECT_EQ(EditEngine::droppedAttachments(oldText, "T\n" + AttachmentMarkdown::link("PHOTO.png") + "\n"),
            std::vector<std::string>{"report.pdf"});
  EXPECT_TRUE(EditEngine::droppedAttachments(oldText, oldText + "more\n").empty());
}

}  // namespace
}  // namespace ravo
