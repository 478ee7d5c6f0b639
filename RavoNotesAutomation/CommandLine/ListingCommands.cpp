// The listing commands: list, search, show, tags list and pin list. Each
// checks its options, opens the library, does all its database work in one
// read and prints the result in one write.
#include <set>

#include "RavoNotesAutomation/CommandLine/HandlerRegistry.h"
#include "RavoNotesAutomation/CommandLine/ListingOptions.h"
#include "RavoNotesAutomation/CommandLine/RecordWriter.h"
#include "RavoNotesAutomation/CommandLine/internal/CommandSupport.h"
#include "RavoNotesAutomation/Service/NoteListings.h"
#include "RavoNotesAutomation/Service/NoteResolution.h"
#include "RavoNotesCore/Database/Database.h"

namespace ravo::RavoNotesCLI {
namespace {

using command_detail::attachmentExists;
using command_detail::tagText;

FieldRow recordRow(const NoteRecord& record, const std::vector<std::string>& fields) {
  FieldRow row;
  row.reserve(fields.size());
  for (const std::string& field : fields) row.push_back(record.fieldValue(field));
  return row;
}

// Runs a listing of the tool (always the unrestricted scope) and prints its
// records or, in count mode, the total.
void printListing(RecordListingRequest request, const ListingOptions& options, const ParsedCommand& command,
                  CommandEnvironment& environment, const AutomationLibrary& library) {
  request.location = options.location;
  request.sort = options.sort;
  request.limit = options.page.limit;
  request.offset = options.page.offset;
  request.fields = std::set<std::string>(options.fields.begin(), options.fields.end());
  request.wantsRows = !options.countMode;
  request.wantsTotal = options.countMode;
  NoteListing listing = readLibrary(library, [&](Database& db) {
    return listRows(request, NoteScope::unrestricted(), attachmentExists(library), db);
  });

  const OutputFormat format = command.format();
  if (options.countMode) return RecordWriter::writeCount(listing.total, format, environment.io);
  // Each row becomes a record only as it is written, so a long listing is
  // never held as rows and records at once.
  auto rowAt = [&](std::size_t i) {
    const std::int64_t matches = listing.rows[i].matchCount;
    FieldRow row = recordRow(NoteRecord::fromListing(std::move(listing.rows[i])), options.fields);
    if (request.search) {
      for (std::size_t f = 0; f < options.fields.size(); ++f) {
        if (options.fields[f] == "matches") row[f] = FieldValue::integer(matches);
      }
    }
    return row;
  };
  RecordWriter::writeRecords(listing.rows.size(), rowAt, options.fields, format, "No notes found.", environment.io);
}

void list(const ParsedCommand& command, CommandEnvironment& environment) {
  const ListingOptions options = listingOptions(command);
  auto library = environment.library();
  if (options.page.printsNothing(options.countMode)) return;
  RecordListingRequest request;
  request.tagKey = tagFilterKey(command.value("--tag"));
  printListing(std::move(request), options, command, environment, *library);
}

void search(const ParsedCommand& command, CommandEnvironment& environment) {
  const std::string query = searchQueryText(command);
  const ListingOptions options = listingOptions(command);
  auto library = environment.library();
  if (options.page.printsNothing(options.countMode)) return;
  RecordListingRequest request;
  request.search = listingSearch(query, environment.context);
  printListing(std::move(request), options, command, environment, *library);
}

void show(const ParsedCommand& command, CommandEnvironment& environment) {
  const NoteSelector selector = command_detail::requiredSelector(command);
  auto library = environment.library();
  std::vector<std::string> fields;
  NoteRecord record;
  readLibrary(*library, [&](Database& db) {
    const Note note = resolveNote(selector, NoteScope::unrestricted(), db);
    fields = parseFieldList(command.value("--fields"), fieldListsOf(command.spec));
    const bool wantsContent = std::find(fields.begin(), fields.end(), "content") != fields.end();
    if (wantsContent && note.isLocked) throw command_detail::lockedError(note.id);
    record = NoteRecord::load({note}, db, attachmentExists(*library)).front();
  });
  RecordWriter::writeRecord(recordRow(record, fields), fields, command.format(), environment.io);
}

// Rows of one text cell per requested field, for tags and pins.
void writeTextRows(const std::vector<std::string>& texts, const std::vector<std::string>& fields,
                   const ParsedCommand& command, CommandEnvironment& environment) {
  std::vector<FieldRow> rows;
  rows.reserve(texts.size());
  for (const std::string& text : texts) rows.emplace_back(fields.size(), FieldValue::string(text));
  RecordWriter::writeRecords(rows, fields, command.format(), std::nullopt, environment.io);
}

void tagsList(const ParsedCommand& command, CommandEnvironment& environment) {
  const std::optional<NoteSelector> selector = command_detail::optionalSelector(command);
  const bool countMode = command.has("--count");
  const FieldLists lists = fieldListsOf(command.spec);
  std::vector<std::string> fields;
  if (!selector && !countMode) fields = parseFieldList(command.value("--fields"), lists);
  auto library = environment.library();

  std::vector<std::string> texts;
  readLibrary(*library, [&](Database& db) {
    if (!selector) {
      for (const std::string& path : libraryTags(NoteScope::unrestricted(), db)) texts.push_back(tagText(path));
      return;
    }
    const Note note = resolveNote(*selector, NoteScope::unrestricted(), db);
    if (!countMode) fields = parseFieldList(command.value("--fields"), lists);
    const NoteRecord record =
        NoteRecord::load({note}, db, attachmentExists(*library), std::set<std::string>{"tags"}).front();
    for (const std::string& path : record.tags) texts.push_back(tagText(path));
  });
  if (countMode)
    return RecordWriter::writeCount(static_cast<std::int64_t>(texts.size()), command.format(), environment.io);
  writeTextRows(texts, fields, command, environment);
}

void pinList(const ParsedCommand& command, CommandEnvironment& environment) {
  const std::optional<NoteSelector> selector = command_detail::optionalSelector(command);
  const FieldLists lists = fieldListsOf(command.spec);
  std::vector<std::string> fields;
  if (!selector) fields = parseFieldList(command.value("--fields"), lists);
  auto library = environment.library();

  std::vector<NoteRecord::Pin> pins;
  readLibrary(*library, [&](Database& db) {
    if (!selector) {
      pins = libraryPins(NoteScope::unrestricted(), db);
      return;
    }
    const Note note = resolveNote(*selector, NoteScope::unrestricted(), db);
    fields = parseFieldList(command.value("--fields"), lists);
    pins = NoteRecord::load({note}, db, attachmentExists(*library), std::set<std::string>{"pins"}).front().pins;
  });
  std::vector<std::string> texts;
  for (const NoteRecord::Pin& pin : pins) texts.push_back(pin.tagPath ? tagText(*pin.tagPath) : "global");
  writeTextRows(texts, fields, command, environment);
}

}  // namespace

const HandlerTable& readHandlers() {
  static const HandlerTable table = {
      {{"list"}, list},           {{"search"}, search}, {{"show"}, show}, {{"tags", "list"}, tagsList},
      {{"pin", "list"}, pinList},
  };
  return table;
}

}  // namespace ravo::RavoNotesCLI
