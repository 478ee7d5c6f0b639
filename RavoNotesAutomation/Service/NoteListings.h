#pragma once
// Note listings and searches as records: the one query behind the command
// line's list and search and the MCP server's list_notes and search_notes.
// Callers only format what comes back.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesAutomation/Service/AutomationContext.h"
#include "RavoNotesAutomation/Service/NoteFields.h"
#include "RavoNotesAutomation/Service/NoteRecord.h"
#include "RavoNotesAutomation/Service/NoteScope.h"
#include "RavoNotesAutomation/Service/NoteSorting.h"
#include "RavoNotesCore/Queries/NoteListing.h"

namespace ravo {

class Database;

struct RecordListingRequest {
  LocationFilter location = LocationFilter::notes;
  std::optional<std::string> tagKey;  // from tagFilterKey
  std::optional<ListingSearch> search;
  SortSpec sort;
  std::optional<std::int64_t> limit;  // none: no limit
  std::int64_t offset = 0;
  // The record fields that must be right (none: all of them). The content
  // is read only when "content" is named or no set is given.
  std::optional<std::set<std::string>> fields;
  bool wantsRows = true;
  bool wantsTotal = true;
};

struct RecordListing {
  std::vector<NoteRecord> records;
  std::vector<std::int64_t> matchCounts;  // one per record; 0 without a search
  std::int64_t total = 0;                 // 0 unless asked for
};

// The search of a query text: parsed in the context's locale; relative dates
// refer to the context's clock (the epoch without one) in its calendar (UTC
// when the calendar is unknown).
[[nodiscard]] ListingSearch listingSearch(std::string_view query, const AutomationContext& context);

// Runs the listing under the tag scope inside the caller's read. Database
// errors propagate.
[[nodiscard]] RecordListing listRecords(const RecordListingRequest& request, const NoteScope& scope,
                                        const NoteRecord::AttachmentExists& attachmentExists, Database& db);
// The same listing as the query's rows (each with its match count), for a
// caller that turns them into records one at a time (NoteRecord::fromListing)
// so that a long listing is never held twice.
[[nodiscard]] NoteListing listRows(const RecordListingRequest& request, const NoteScope& scope,
                                   const NoteRecord::AttachmentExists& attachmentExists, Database& db);

// The display paths of the tags that active notes in the scope carry, by
// display path. Inside the caller's read.
[[nodiscard]] std::vector<std::string> libraryTags(const NoteScope& scope, Database& db);
// The pin contexts in use by active notes in the scope: the global pin first
// when any note has it, then the tag pins by path key. Inside the caller's read.
[[nodiscard]] std::vector<NoteRecord::Pin> libraryPins(const NoteScope& scope, Database& db);

}  // namespace ravo
