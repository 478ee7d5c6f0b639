// The listing commands: list, search, show, tags list and pin list. Each
// checks its options, opens the library, does all its database work in one
// read and prints the result in one write.
#include <map>
#include <set>

#include "RavoNotesAutomation/CommandLine/HandlerRegistry.h"
#include "RavoNotesAutomation/CommandLine/ListingOptions.h"
#include "RavoNotesAutomation/CommandLine/RecordWriter.h"
#include "RavoNotesAutomation/CommandLine/internal/CommandSupport.h"
#include "RavoNotesAutomation/Service/NoteResolution.h"
#include "RavoNotesAutomation/Service/SearchMatchCounter.h"
#include "RavoNotesCore/Database/Calendar.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/SearchCompiler.h"
#include "RavoNotesCore/Search/SearchParser.h"

namespace ravo::RavoNotesCLI {
namespace {

using command_detail::attachmentExists;
using command_detail::tagText;

StatementArguments databaseArguments(const std::vector<std::string>& texts) {
  StatementArguments arguments;
  for (const std::string& text : texts) arguments.emplace_back(text);
  return arguments;
}

std::optional<std::set<std::string>> fieldSet(const std::vector<std::string>& fields) {
  return std::set<std::string>(fields.begin(), fields.end());
}

std::vector<Note> fetchNotes(Database& db, const std::string& sql, const StatementArguments& arguments) {
  std::vector<Note> notes;
  db.forEach(sql, arguments, [&](const Row& row) { notes.push_back(Note::fromRow(row)); });
  return notes;
}

std::int64_t fetchCount(Database& db, const std::string& sql, const StatementArguments& arguments) {
  return db.fetchValue<std::int64_t>(sql, arguments).value_or(0);
}

FieldRow recordRow(const NoteRecord& record, const std::vector<std::string>& fields,
                   const std::map<std::string, std::int64_t>* matches = nullptr) {
  FieldRow row;
  row.reserve(fields.size());
  for (const std::string& field : fields) {
    if (matches && field == "matches") {
      auto found = matches->find(record.id);
      row.push_back(FieldValue::integer(found == matches->end() ? 0 : found->second));
    } else {
      row.push_back(record.fieldValue(field));
    }
  }
  return row;
}

void list(const ParsedCommand& command, CommandEnvironment& environment) {
  const ListingOptions options = listingOptions(command);
  auto library = environment.library();
  if (options.page.printsNothing(options.countMode)) return;
  const std::optional<std::string> tag = command.value("--tag");

  std::int64_t total = 0;
  std::vector<NoteRecord> records;
  readLibrary(*library, [&](Database& db) {
    const WhereClause where = listWhere(options.location, command_detail::tagFilterKey(tag));
    StatementArguments arguments = databaseArguments(where.arguments);
    if (options.countMode) {
      total = fetchCount(db, "SELECT COUNT(*) FROM note n WHERE " + where.text(), arguments);
      return;
    }
    arguments.emplace_back(options.page.sqlLimit());
    arguments.emplace_back(options.page.offset);
    const std::vector<Note> notes = fetchNotes(db,
                                               "SELECT n.* FROM note n WHERE " + where.text() + " ORDER BY " +
                                                   options.sort.orderByClause() + " LIMIT ? OFFSET ?",
                                               arguments);
    records = NoteRecord::load(notes, db, attachmentExists(*library), fieldSet(options.fields));
  });

  const OutputFormat format = command.format();
  if (options.countMode) return RecordWriter::writeCount(total, format, environment.io);
  std::vector<FieldRow> rows;
  rows.reserve(records.size());
  for (const NoteRecord& record : records) rows.push_back(recordRow(record, options.fields));
  RecordWriter::writeRecords(rows, options.fields, format, "No notes found.", environment.io);
}

void search(const ParsedCommand& command, CommandEnvironment& environment) {
  const std::string query = searchQueryText(command);
  const ListingOptions options = listingOptions(command);
  auto library = environment.library();
  if (options.page.printsNothing(options.countMode)) return;

  const AutomationContext& context = environment.context;
  const SearchExpr expression = SearchParser::parse(query, context.locale);
  const Calendar calendar = Calendar::inTimeZone(context.calendar).value_or(Calendar::utc());
  const SearchFilter filter = SearchCompiler::filter(expression, context.now(), calendar);

  WhereClause where;
  where.add("n.deletedAt IS NULL");
  if (options.location != LocationFilter::all) {
    where.add("n.location = ?", {std::string(rawValue(options.location))});
  }
  where.add("(1)");
  where.add("(" + filter.predicate + ")");
  StatementArguments arguments = databaseArguments(where.arguments);
  arguments.insert(arguments.end(), filter.arguments.begin(), filter.arguments.end());
  const std::string from = "FROM note n " + filter.joins + " WHERE " + where.text();

  std::int64_t total = 0;
  std::vector<NoteRecord> records;
  std::map<std::string, std::int64_t> matches;
  readLibrary(*library, [&](Database& db) {
    if (options.countMode) {
      total = fetchCount(db, "SELECT COUNT(*) " + from, arguments);
      return;
    }
    std::vector<SearchMatchCounter::Needle> needles;
    SearchMatchCounter::collectNeedles(expression, needles);
    StatementArguments paged = arguments;
    paged.emplace_back(options.page.sqlLimit());
    paged.emplace_back(options.page.offset);
    const std::vector<Note> notes = fetchNotes(
        db, "SELECT n.* " + from + "\nORDER BY " + options.sort.orderByClause() + " LIMIT ? OFFSET ?", paged);
    for (const Note& note : notes) matches[note.id] = SearchMatchCounter::count(needles, note.text);
    records = NoteRecord::load(notes, db, attachmentExists(*library), fieldSet(options.fields));
  });

  const OutputFormat format = command.format();
  if (options.countMode) return RecordWriter::writeCount(total, format, environment.io);
  std::vector<FieldRow> rows;
  rows.reserve(records.size());
  for (const NoteRecord& record : records) rows.push_back(recordRow(record, options.fields, &matches));
  RecordWriter::writeRecords(rows, options.fields, format, "No notes found.", environment.io);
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

std::vector<std::string> libraryTags(const NoteScope& scope, Database& db) {
  const NoteScope::Filter filter = scope.sqlFilter("n");
  const StatementArguments arguments = databaseArguments(filter.arguments);
  return db.fetchValues<std::string>(
      "SELECT t.displayPath FROM tag t\nWHERE EXISTS (\n    SELECT 1 FROM note_tag nt JOIN note n ON n.id = nt.noteId\n"
      "    WHERE nt.tagId = t.id AND n.location = 'notes' AND n.deletedAt IS NULL AND (" +
          filter.condition + "))\nORDER BY t.displayPath",
      arguments);
}

std::vector<NoteRecord::Pin> libraryPins(const NoteScope& scope, Database& db) {
  const NoteScope::Filter filter = scope.sqlFilter("n");
  const StatementArguments arguments = databaseArguments(filter.arguments);
  std::vector<NoteRecord::Pin> pins;
  const bool global = db.fetchValue<bool>(
                            "SELECT EXISTS (SELECT 1 FROM note n WHERE n.isPinnedGlobal AND n.location = 'notes'\n"
                            "    AND n.deletedAt IS NULL AND (" +
                                filter.condition + "))",
                            arguments)
                          .value_or(false);
  if (global) pins.push_back(NoteRecord::Pin::global());
  for (std::string& path :
       db.fetchValues<std::string>("SELECT t.displayPath FROM tag t\nWHERE EXISTS (\n    SELECT 1 FROM note_pin p JOIN "
                                   "note n ON n.id = p.noteId\n"
                                   "    WHERE p.tagId = t.id AND n.location = 'notes' AND n.deletedAt IS NULL AND (" +
                                       filter.condition + "))\nORDER BY t.pathKey, t.displayPath",
                                   arguments)) {
    pins.push_back(NoteRecord::Pin::tag(std::move(path)));
  }
  return pins;
}

const HandlerTable& readHandlers() {
  static const HandlerTable table = {
      {{"list"}, list},           {{"search"}, search}, {{"show"}, show}, {{"tags", "list"}, tagsList},
      {{"pin", "list"}, pinList},
  };
  return table;
}

}  // namespace ravo::RavoNotesCLI
