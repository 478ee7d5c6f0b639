#include <gtest/gtest.h>

#include "RavoNotesAutomation/CommandLine/ListingOptions.h"
#include "RavoNotesAutomation/Common/AutomationError.h"

namespace ravo {
namespace {

ParsedCommand parsed(std::vector<std::string> words) {
  words.insert(words.begin(), "ravonotes");
  return std::get<ParsedCommand>(RavoNotesCLI::parse(words));
}

std::string failure(const std::vector<std::string>& words) {
  try {
    if (words[0] == "search") (void)RavoNotesCLI::searchQueryText(parsed(words));
    (void)RavoNotesCLI::listingOptions(parsed(words));
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.code, ErrorCode::usage);
    return error.message;
  }
  return "no error";
}

TEST(ListingOptions, ChecksRunInTheDocumentedOrder) {
  struct Row {
    std::vector<std::string> words;
    std::string message;
  };
  const std::vector<Row> rows = {
      {{"list", "--limit=-1", "--offset=-1", "--location", "x"}, "Limit must be non-negative"},
      {{"list", "--limit=-1", "--count"}, "Limit must be non-negative"},
      {{"list", "--offset=-2", "--location", "x"}, "Offset must be non-negative"},
      {{"list", "--location", "Notes", "--sort", "bogus"}, "Invalid location: Notes"},
      {{"list", "--sort", "size", "--fields", "bogus"},
       "invalid sort field: size (valid: pinned, modified, created, title)"},
      {{"list", "--fields", "matches"},
       "Unknown field: matches (valid: id, title, locked, tags, length, created, modified, pins, location, todos, "
       "done, attachments)"},
      {{"list", "--fields", "bogus", "--count"}, "no error"},
      {{"search", "q", "--query", "r", "--limit=-1"},
       "Specify the query as a positional argument or --query, not both"},
      {{"search"}, "Query is required"},
      {{"search", "--query", ""}, "Query is required"},
      {{"search", "q", "--fields", "all,content"}, "no error"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.words));
    EXPECT_EQ(failure(row.words), row.message);
  }
}

TEST(ListingOptions, DefaultsAndFields) {
  auto options = RavoNotesCLI::listingOptions(parsed({"list"}));
  EXPECT_EQ(options.page.limit, std::nullopt);
  EXPECT_EQ(options.page.sqlLimit(), -1);
  EXPECT_EQ(options.page.offset, 0);
  EXPECT_EQ(options.location, LocationFilter::notes);
  EXPECT_EQ(options.sort.orderByClause(), "n.isPinnedGlobal DESC, n.modifiedAt DESC, n.id ASC");
  EXPECT_EQ(options.fields, (std::vector<std::string>{"id", "title", "tags", "length"}));
  options = RavoNotesCLI::listingOptions(parsed({"search", "q", "--fields", "all", "-n", "0"}));
  EXPECT_EQ(options.fields.back(), "matches");
  EXPECT_TRUE(options.page.printsNothing(false));
  EXPECT_FALSE(options.page.printsNothing(true));
  EXPECT_EQ(RavoNotesCLI::searchQueryText(parsed({"search", "--", "-draft"})), "-draft");
}

}  // namespace
}  // namespace ravo
