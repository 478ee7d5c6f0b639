#include <gtest/gtest.h>

#include "RavoNotesCore/DocumentExport/DocModel.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using Block = DocModel::Block;
using List = DocModel::List;
using Cell = DocModel::Cell;
using DocRun = DocModel::Run;

// Every field of every type set at least once.
constexpr const char* fullModel = R"({"blocks": [
  {"kind": "paragraph", "heading": 2, "runs": [{"text": "Title", "bold": true}]},
  {"kind": "paragraph", "quote": 1, "list": {"id": 7, "level": 1, "kind": "ordered", "start": 3, "continued": false},
   "runs": [{"text": "a", "italic": true, "underline": true, "strike": true, "code": true, "superscript": true,
             "highlight": "#FFEE00", "href": "https://example.com/"},
            {"br": true}, {"image": "img.png", "alt": "A picture", "width": 120.5}]},
  {"kind": "code", "text": "x = 1\ny = 2", "list": {"id": 8, "level": 0, "kind": "task"}},
  {"kind": "table", "rows": [[{"runs": [{"text": "h"}], "header": true, "align": "center", "colSpan": 2, "rowSpan": 1}],
                             [{"runs": []}, {"runs": [], "align": "right"}]]},
  {"kind": "rule"}
]})";

TEST(DocModelTest, DecodesEveryField) {
  const DocModel model = DocModel::fromJSON(fullModel);
  ASSERT_EQ(model.blocks.size(), 5u);
  const Block& heading = model.blocks[0];
  EXPECT_EQ(heading.kind, Block::Kind::paragraph);
  EXPECT_EQ(heading.heading, 2);
  EXPECT_EQ(heading.quote, std::nullopt);
  ASSERT_TRUE(heading.runs.has_value());
  EXPECT_EQ((*heading.runs)[0], (DocRun{.text = "Title", .bold = true}));

  const Block& item = model.blocks[1];
  EXPECT_EQ(item.quote, 1);
  EXPECT_EQ(item.list, (List{.id = 7, .level = 1, .kind = List::Kind::ordered, .start = 3, .continued = false}));
  ASSERT_EQ(item.runs->size(), 3u);
  EXPECT_EQ((*item.runs)[0], (DocRun{.text = "a",
                                     .italic = true,
                                     .underline = true,
                                     .strike = true,
                                     .code = true,
                                     .superscript = true,
                                     .highlight = "#FFEE00",
                                     .href = "https://example.com/"}));
  EXPECT_TRUE((*item.runs)[1].isBreak());
  EXPECT_EQ((*item.runs)[2], (DocRun{.image = "img.png", .alt = "A picture", .width = 120.5}));
  EXPECT_TRUE((*item.runs)[2].isImage());

  EXPECT_EQ(model.blocks[2].kind, Block::Kind::code);
  EXPECT_EQ(model.blocks[2].text, "x = 1\ny = 2");
  EXPECT_EQ(model.blocks[2].list->kind, List::Kind::task);
  EXPECT_EQ(model.blocks[2].list->start, std::nullopt);

  const auto& rows = *model.blocks[3].rows;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], (Cell{.runs = {DocRun{.text = "h"}},
                              .header = true,
                              .align = Cell::Alignment::center,
                              .colSpan = 2,
                              .rowSpan = 1}));
  EXPECT_EQ(rows[1][1].align, Cell::Alignment::right);
  EXPECT_EQ(model.blocks[4], Block{.kind = Block::Kind::rule});
}

TEST(DocModelTest, EncodingRoundTripsAndOmitsAbsentFields) {
  const DocModel model = DocModel::fromJSON(fullModel);
  const std::string encoded = model.toJSON();
  EXPECT_EQ(DocModel::fromJSON(encoded), model);
  EXPECT_EQ(encoded.find("null"), std::string::npos);
  EXPECT_EQ(DocModel{}.toJSON(), R"({"blocks":[]})");
  EXPECT_EQ(DocModel{{Block{.kind = Block::Kind::rule}}}.toJSON(), R"({"blocks":[{"kind":"rule"}]})");
}

TEST(DocModelTest, LenientWhereTheFormatAllows) {
  struct Case {
    const char* json;
    DocModel expected;
  };
  const std::vector<Case> cases = {
      {R"({"blocks": []})", {}},
      {R"({"blocks": [{"kind": "paragraph"}]})", {{Block{}}}},
      {R"({"blocks": [{"kind": "paragraph", "heading": null, "list": null, "runs": null}]})", {{Block{}}}},
      {R"({"blocks": [{"kind": "paragraph", "heading": 0}]})", {{Block{.heading = 0}}}},
      {R"({"blocks": [{"kind": "paragraph", "heading": 3.0}]})", {{Block{.heading = 3}}}},
      {R"({"other": 1, "blocks": [{"kind": "rule", "x": {"y": []},
          "list": {"id": 1, "level": 0, "kind": "bullet", "z": 0}}]})",
       {{Block{.kind = Block::Kind::rule, .list = List{.id = 1}}}}},
      {R"({"blocks": [{"kind": "table", "rows": [[{"runs": []}]]}]})",
       {{Block{.kind = Block::Kind::table, .rows = std::vector<std::vector<Cell>>{{Cell{}}}}}}},
      {R"({"blocks": [{"kind": "paragraph", "runs": [{"width": 3}]}]})",
       {{Block{.runs = std::vector<DocRun>{DocRun{.width = 3.0}}}}}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.json);
    DocModel decoded;
    EXPECT_NO_THROW(decoded = DocModel::fromJSON(row.json));
    EXPECT_EQ(decoded, row.expected);
  }
}

TEST(DocModelTest, StrictDecodingFailsTheWholeModel) {
  const char* cases[] = {
      "not json",
      "[]",
      "{}",
      R"({"blocks": null})",
      R"({"blocks": {}})",
      R"({"blocks": [{}]})",
      R"({"blocks": [{"kind": "heading"}]})",
      R"({"blocks": [{"kind": "Paragraph"}]})",
      R"({"blocks": [{"kind": 1}]})",
      R"({"blocks": [{"kind": "paragraph", "heading": "2"}]})",
      R"({"blocks": [{"kind": "paragraph", "heading": 1.5}]})",
      R"({"blocks": [{"kind": "paragraph", "heading": 1e300}]})",
      R"({"blocks": [{"kind": "paragraph", "heading": 18446744073709551615}]})",
      R"({"blocks": [{"kind": "paragraph", "list": {"level": 0, "kind": "bullet"}}]})",
      R"({"blocks": [{"kind": "paragraph", "list": {"id": 1, "kind": "bullet"}}]})",
      R"({"blocks": [{"kind": "paragraph", "list": {"id": 1, "level": 0, "kind": "numbered"}}]})",
      R"({"blocks": [{"kind": "paragraph", "runs": [{"bold": 1}]}]})",
      R"({"blocks": [{"kind": "paragraph", "runs": [{"width": "3"}]}]})",
      R"({"blocks": [{"kind": "paragraph", "runs": ["text"]}]})",
      R"({"blocks": [{"kind": "table", "rows": [[{"header": true}]]}]})",
      R"({"blocks": [{"kind": "table", "rows": [[{"runs": [], "align": "justify"}]]}]})",
      R"({"blocks": [{"kind": "table", "rows": [{"runs": []}]}]})",
  };
  for (const char* json : cases) {
    SCOPED_TRACE(json);
    const auto error = testing::caughtError<DocModelError>([&] { (void)DocModel::fromJSON(json); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->description().rfind("The document model is not valid: ", 0), 0u);
  }
}

}  // namespace
}  // namespace ravo
