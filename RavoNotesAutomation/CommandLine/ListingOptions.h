#pragma once
// The command-line side of the listing commands (list, search): reading and
// checking their options before the library is opened. The checks run in the order that decides which error a bad
// command line reports: page options, location, sort, fields.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesAutomation/CommandLine/CommandLineParser.h"
#include "RavoNotesAutomation/Service/NoteFields.h"
#include "RavoNotesAutomation/Service/NoteRecord.h"
#include "RavoNotesAutomation/Service/NoteScope.h"
#include "RavoNotesAutomation/Service/NoteSorting.h"

namespace ravo {
class Database;
}

namespace ravo::RavoNotesCLI {

struct PageOptions {
  std::optional<std::int64_t> limit;  // none: no limit
  std::int64_t offset = 0;
  // A limit of 0 outside count mode prints nothing and runs no query.
  [[nodiscard]] bool printsNothing(bool countMode) const { return !countMode && limit == 0; }
  // The LIMIT argument: the limit, or -1 (no limit) when none was given.
  [[nodiscard]] std::int64_t sqlLimit() const { return limit.value_or(-1); }
};

// Throws usage "Limit must be non-negative", then "Offset must be non-negative".
[[nodiscard]] PageOptions pageOptions(const ParsedCommand& command);

[[nodiscard]] FieldLists fieldListsOf(const CommandSpec& spec);

struct ListingOptions {
  PageOptions page;
  LocationFilter location = LocationFilter::notes;
  SortSpec sort;
  bool countMode = false;
  std::vector<std::string> fields;  // empty in count mode
};

// Page options, location, sort, count mode and (outside count mode) fields.
[[nodiscard]] ListingOptions listingOptions(const ParsedCommand& command);

// The query of `search`: the positional argument or --query, not both, and
// not empty (usage "Specify the query as a positional argument or --query, not
// both", "Query is required").
[[nodiscard]] std::string searchQueryText(const ParsedCommand& command);

}  // namespace ravo::RavoNotesCLI
