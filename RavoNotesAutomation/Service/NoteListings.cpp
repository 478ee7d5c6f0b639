#include "RavoNotesAutomation/Service/NoteListings.h"

#include "RavoNotesCore/Search/SearchParser.h"

namespace ravo {
namespace {

SQLFragment scopeCondition(const NoteScope& scope) {
  const NoteScope::Filter filter = scope.sqlFilter("n");
  return SQLFragment(filter.condition, StatementArguments(filter.arguments.begin(), filter.arguments.end()));
}

}  // namespace

ListingSearch listingSearch(std::string_view query, const AutomationContext& context) {
  ListingSearch search;
  search.expression = SearchParser::parse(query, context.locale);
  search.now = context.now ? context.now() : Date{};
  search.calendar = Calendar::inTimeZone(context.calendar).value_or(Calendar::utc());
  return search;
}

NoteListing listRows(const RecordListingRequest& request, const NoteScope& scope,
                     const NoteRecord::AttachmentExists& attachmentExists, Database& db) {
  NoteListingRequest listing;
  if (request.location != LocationFilter::all) listing.location = noteLocationFromRawValue(rawValue(request.location));
  listing.tagKey = request.tagKey;
  listing.scope = scopeCondition(scope);
  listing.search = request.search;
  listing.order = request.sort.listingOrder();
  listing.limit = request.limit;
  listing.offset = request.offset;
  listing.fields = NoteRecord::listingFields(request.fields);
  listing.wantsRows = request.wantsRows;
  listing.wantsTotal = request.wantsTotal;
  listing.attachmentExists = attachmentExists;
  return fetchNoteListing(listing, db);
}

RecordListing listRecords(const RecordListingRequest& request, const NoteScope& scope,
                          const NoteRecord::AttachmentExists& attachmentExists, Database& db) {
  NoteListing found = listRows(request, scope, attachmentExists, db);
  RecordListing result;
  result.total = found.total;
  result.records.reserve(found.rows.size());
  result.matchCounts.reserve(found.rows.size());
  for (NoteListingRow& row : found.rows) {
    result.matchCounts.push_back(row.matchCount);
    result.records.push_back(NoteRecord::fromListing(std::move(row)));
  }
  return result;
}

std::vector<std::string> libraryTags(const NoteScope& scope, Database& db) {
  return libraryTagPaths(scopeCondition(scope), db);
}

std::vector<NoteRecord::Pin> libraryPins(const NoteScope& scope, Database& db) {
  LibraryPinContexts contexts = libraryPinContexts(scopeCondition(scope), db);
  std::vector<NoteRecord::Pin> pins;
  if (contexts.global) pins.push_back(NoteRecord::Pin::global());
  for (std::string& path : contexts.tagPaths) pins.push_back(NoteRecord::Pin::tag(std::move(path)));
  return pins;
}

}  // namespace ravo
