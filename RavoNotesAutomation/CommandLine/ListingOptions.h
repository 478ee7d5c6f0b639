#pragma once
// The command-line side of the listing commands (list, search): reading and
// checking their options before the library is opened, and the SQL text of
// their queries. The checks run in the order that decides which error a bad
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

// Conditions of a listing's WHERE clause with their arguments, in order.
struct WhereClause {
  std::vector<std::string> conditions;
  std::vector<std::string> arguments;

  void add(std::string condition, std::vector<std::string> values = {});
  // The conditions joined with " AND ".
  [[nodiscard]] std::string text() const;
};

// "n.deletedAt IS NULL", the location term, the tag term (when a tag key is
// given) and the unrestricted scope's "(1)".
[[nodiscard]] WhereClause listWhere(LocationFilter location, const std::optional<std::string>& tagKey);

// The display paths of the tags that active notes in the scope carry, by
// display path. Runs inside the caller's read.
[[nodiscard]] std::vector<std::string> libraryTags(const NoteScope& scope, Database& db);
// The pin contexts in use by active notes in the scope: the global pin first
// when any note has it, then the tag pins by path key. Inside the caller's read.
[[nodiscard]] std::vector<NoteRecord::Pin> libraryPins(const NoteScope& scope, Database& db);

}  // namespace ravo::RavoNotesCLI
