#include <gtest/gtest.h>

#include "CommandLineTestSupport.h"
#include "RavoNotesAutomation/CommandLine/RecordWriter.h"
#include "RavoNotesAutomation/Common/TextEscapes.h"

namespace ravo {
namespace {

using FV = FieldValue;

// Rows with every cell kind and the characters that need care in each format.
std::vector<FieldRow> trickyRows() {
  return {
      {FV::string("plain"), FV::integer(42), FV::flag(true), FV::list({"#a", "#b/c"}), FV::null(),
       FV::escaped("as\\tis")},
      {FV::string("tab\there\nline\\slash\rcr"), FV::integer(-7), FV::flag(false), FV::list({}),
       FV::string("say \"hi\", ok"), FV::escaped("")},
      {FV::string(" spaced\t"), FV::integer(0), FV::flag(false), FV::list({"one,two", "x\ty"}),
       FV::string("\x01 caf\xC3\xA9 / end"), FV::string("")},
  };
}

const std::vector<std::string> kFields = {"title", "length", "locked", "tags", "content", "snippet"};

std::string render(OutputFormat format, const std::vector<FieldRow>& rows) {
  testing::MemoryIO memory;
  RecordWriter::writeRecords(rows, kFields, format, "No notes found.", memory.io());
  return *memory.out + (memory.err->empty() ? "" : "STDERR:" + *memory.err);
}

TEST(RecordWriter, ListsMatchTheirGoldenFiles) {
  testing::expectGolden("records.tsv", render(OutputFormat::tsv, trickyRows()));
  testing::expectGolden("records.csv", render(OutputFormat::csv, trickyRows()));
  testing::expectGolden("records.json", render(OutputFormat::json, trickyRows()));
}

TEST(RecordWriter, EmptyListsAndMessages) {
  struct Row {
    OutputFormat format;
    std::optional<std::string> message;
    std::string out;
    std::string err;
  };
  const std::vector<Row> rows = {
      {OutputFormat::tsv, "No notes found.", "", "No notes found.\n"},
      {OutputFormat::csv, "No notes found.", "", "No notes found.\n"},
      {OutputFormat::json, "No notes found.", "[]\n", ""},
      {OutputFormat::tsv, std::nullopt, "", ""},
      {OutputFormat::csv, std::nullopt, "", ""},
      {OutputFormat::json, std::nullopt, "[]\n", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(rawValue(row.format)));
    testing::MemoryIO memory;
    RecordWriter::writeRecords({}, {"id"}, row.format, row.message, memory.io());
    EXPECT_EQ(*memory.out, row.out);
    EXPECT_EQ(*memory.err, row.err);
  }
}

TEST(RecordWriter, SingleRecordsAndCounts) {
  const FieldRow row = {FV::string("n1"), FV::flag(false)};
  const std::vector<std::string> fields = {"id", "locked"};
  struct Row {
    OutputFormat format;
    std::string record;
    std::string count;
  };
  const std::vector<Row> rows = {
      {OutputFormat::tsv, "n1\tno\n", "0\n"},
      {OutputFormat::csv, "id,locked\nn1,no\n", "count\n0\n"},
      {OutputFormat::json, "{\"id\":\"n1\",\"locked\":\"no\"}\n", "{\"count\":0}\n"},
  };
  for (const Row& expected : rows) {
    SCOPED_TRACE(std::string(rawValue(expected.format)));
    testing::MemoryIO memory;
    RecordWriter::writeRecord(row, fields, expected.format, memory.io());
    EXPECT_EQ(*memory.out, expected.record);
    memory.out->clear();
    RecordWriter::writeCount(0, expected.format, memory.io());
    EXPECT_EQ(*memory.out, expected.count);
  }
}

TEST(RecordWriter, CSVQuotesOnlyWhatNeedsIt) {
  EXPECT_TRUE(RecordWriter::needsQuoting("a,b"));
  EXPECT_TRUE(RecordWriter::needsQuoting("a\"b"));
  EXPECT_TRUE(RecordWriter::needsQuoting("a\rb"));
  EXPECT_TRUE(RecordWriter::needsQuoting("a\nb"));
  EXPECT_FALSE(RecordWriter::needsQuoting("\t  caf\xC3\xA9 "));
  EXPECT_EQ(RecordWriter::csv({"a,b"}, {{FV::string("x\"y")}}), "\"a,b\"\n\"x\"\"y\"\n");
}

// A title or text that tries to drive the terminal shows its controls instead,
// in every cell kind of both terminal formats.
TEST(RecordWriter, ControlCharactersAreShownNotSent) {
  struct Row {
    std::string raw;
    std::string tsv;
    std::string csv;
  };
  const std::vector<Row> rows = {
      {"\x1B]0;owned\x07", "\\u001B]0;owned\\u0007", "\\u001B]0;owned\\u0007"},
      {std::string("a\x00"
                   "b\x7F",
                   4),
       "a\\u0000b\\u007F", "a\\u0000b\\u007F"},
      {"\xC2\x9B"
       "31m\xC2\x85",
       "\\u009B31m\\u0085", "\\u009B31m\\u0085"},
      {"caf\xC3\xA9 \xC2\xA0\xC2\xA9", "caf\xC3\xA9 \xC2\xA0\xC2\xA9", "caf\xC3\xA9 \xC2\xA0\xC2\xA9"},
      {"t\tn\n", "t\\tn\\n", "\"t\tn\n\""},
      {"\xC2", "\xC2", "\xC2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tsv);
    for (const FV& cell : {FV::string(row.raw), FV::escaped(TextEscapes::escape(row.raw)), FV::list({row.raw})}) {
      EXPECT_EQ(RecordWriter::tsv({{cell}}), row.tsv + "\n");
    }
    EXPECT_EQ(RecordWriter::csv({"h"}, {{FV::string(row.raw)}}), "h\n" + row.csv + "\n");
  }
}

TEST(TextEscapes, EscapeAndUnescape) {
  struct Row {
    std::string raw;
    std::string escaped;
  };
  const std::vector<Row> rows = {
      {"", ""}, {"a\tb", "a\\tb"}, {"\n\r\\", "\\n\\r\\\\"}, {"caf\xC3\xA9", "caf\xC3\xA9"}, {"\\n", "\\\\n"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.escaped);
    EXPECT_EQ(TextEscapes::escape(row.raw), row.escaped);
    EXPECT_EQ(TextEscapes::unescape(row.escaped), row.raw);
  }
  EXPECT_EQ(TextEscapes::unescape("\\q\\"), "\\q\\");
  EXPECT_EQ(TextEscapes::unescape("a\\\\nb"), "a\\nb");
  EXPECT_EQ(TextEscapes::unescape("\\\\\\n"), "\\\n");
}

}  // namespace
}  // namespace ravo
