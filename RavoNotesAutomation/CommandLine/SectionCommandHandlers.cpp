// The reading commands of one note: cat, outline and search-in. Each selects
// the note, checks what it can without the library, reads the note (and what
// else it needs) in one read, works on the text afterwards and prints the
// whole result in one write. Locked notes never give up their text.
#include <map>

#include "RavoNotesAutomation/CommandLine/HandlerRegistry.h"
#include "RavoNotesAutomation/CommandLine/ListingOptions.h"
#include "RavoNotesAutomation/CommandLine/RecordWriter.h"
#include "RavoNotesAutomation/CommandLine/internal/CommandSupport.h"
#include "RavoNotesAutomation/Common/TextEscapes.h"
#include "RavoNotesAutomation/Engine/ContentHash.h"
#include "RavoNotesAutomation/Engine/SectionCommands.h"
#include "RavoNotesAutomation/Service/NoteResolution.h"
#include "RavoNotesAutomation/Service/RecognisedTexts.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo::RavoNotesCLI {
namespace {

std::optional<SectionAddress> parsedAddress(const ParsedCommand& command) {
  if (auto section = command.value("--section")) return SectionAddress::parse(*section);
  return std::nullopt;
}

JSONValue entryObject(const OutlineEntry& entry) {
  return JSONValue::object({{"address", entry.address}, {"offset", entry.offset}, {"length", entry.length}});
}

void cat(const ParsedCommand& command, CommandEnvironment& environment) {
  const NoteSelector selector = command_detail::requiredSelector(command);
  const auto section = command.value("--section");
  const auto offsetText = command.value("--offset");
  const auto limitText = command.value("--limit");
  if (section && (offsetText || limitText)) {
    throw AutomationError(ErrorCode::usage, "Provide address or offset/limit, not both");
  }
  const auto limit = SectionCommands::nonNegative(limitText, "Limit");
  const auto offset = SectionCommands::nonNegative(offsetText, "Offset");
  auto library = environment.library();

  Note note;
  std::optional<SectionAddress> address;
  readLibrary(*library, [&](Database& db) {
    note = resolveNote(selector, NoteScope::unrestricted(), db);
    address = parsedAddress(command);
    if (note.isLocked) throw command_detail::lockedError(note.id);
  });

  // Only the JSON form prints the hash; the text forms print the content alone.
  const bool json = command.format() == OutputFormat::json;
  std::string content;
  JSONValue::Object result;
  if (address) {
    const NoteSections sections(note.text);
    const OutlineEntry entry = sections.outlineEntry(sections.resolve(*address));
    content = std::string(SectionCommands::utf8Range(note.text, entry.offset, entry.offset + entry.length));
    if (json) result = {{"content", content}, {"section", entryObject(entry)}, {"hash", contentHash(content)}};
  } else if (!offset && !limit) {
    content = std::move(note.text);
    if (json) result = {{"content", content}, {"hash", contentHash(content)}};
  } else {
    content = SectionCommands::byteSlice(note.text, offset.value_or(0), limit);
    if (json) result = {{"content", content}};
  }

  switch (command.format()) {
    case OutputFormat::tsv:
      environment.io.write(content);
      break;
    case OutputFormat::csv:
      environment.io.write(RecordWriter::csv({"content"}, {{FieldValue::string(content)}}));
      break;
    case OutputFormat::json:
      environment.io.write(RecordWriter::jsonLine(JSONValue(std::move(result))));
      break;
  }
}

void outline(const ParsedCommand& command, CommandEnvironment& environment) {
  const NoteSelector selector = command_detail::requiredSelector(command);
  auto library = environment.library();
  Note note;
  std::vector<std::string> fields;
  std::optional<SectionAddress> address;
  readLibrary(*library, [&](Database& db) {
    note = resolveNote(selector, NoteScope::unrestricted(), db);
    fields = parseFieldList(command.value("--fields"), fieldListsOf(command.spec));
    address = parsedAddress(command);
    if (note.isLocked) throw command_detail::lockedError(note.id);
  });

  const NoteSections sections(note.text);
  std::optional<NoteSections::Target> target;
  if (address) target = sections.resolve(*address);
  std::vector<FieldRow> rows;
  for (const OutlineEntry& entry : sections.outline(target)) {
    FieldRow row;
    for (const std::string& field : fields) {
      if (field == "address") row.push_back(FieldValue::string(entry.address));
      if (field == "offset") row.push_back(FieldValue::integer(entry.offset));
      if (field == "length") row.push_back(FieldValue::integer(entry.length));
    }
    rows.push_back(std::move(row));
  }
  RecordWriter::writeRecords(rows, fields, command.format(), std::nullopt, environment.io);
}

void searchIn(const ParsedCommand& command, CommandEnvironment& environment) {
  const NoteSelector selector = command_detail::requiredSelector(command);
  const auto needle = command.value("--string");
  if (!needle) throw AutomationError(ErrorCode::usage, "--string is required");
  const auto limit = SectionCommands::nonNegative(command.value("--limit"), "Limit");
  const std::int64_t context = SectionCommands::nonNegative(command.value("--context"), "Context").value_or(120);
  const bool countMode = command.has("--count");
  auto library = environment.library();

  Note note;
  std::vector<std::string> fields;
  std::optional<SectionAddress> address;
  std::map<std::string, std::string> recognised;
  readLibrary(*library, [&](Database& db) {
    note = resolveNote(selector, NoteScope::unrestricted(), db);
    if (!countMode) fields = parseFieldList(command.value("--fields"), fieldListsOf(command.spec));
    address = parsedAddress(command);
    if (note.isLocked) throw command_detail::lockedError(note.id);
    recognised = recognisedAttachmentTexts(note.id, db);
  });

  std::vector<SectionCommands::AttachmentLink> links;
  for (const NoteParser::AttachmentLink& link : NoteParser::attachmentLinks(note.text)) {
    links.push_back({link.filename, link.offset});
  }
  const NoteSections sections(note.text);
  if (countMode) {
    return RecordWriter::writeCount(SectionCommands::countHits(*needle, sections, recognised, links, address),
                                    command.format(), environment.io);
  }
  const std::vector<SectionCommands::Hit> hits =
      SectionCommands::findHits(*needle, sections, recognised, links, address, context, limit);
  if (limit == 0) return;
  const std::size_t shown = hits.size();
  std::vector<FieldRow> rows;
  rows.reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) {
    const SectionCommands::Hit& hit = hits[i];
    FieldRow row;
    for (const std::string& field : fields) {
      if (field == "offset") row.push_back(FieldValue::integer(hit.offset));
      if (field == "snippet") row.push_back(FieldValue::escaped(TextEscapes::escape(hit.snippet)));
      if (field == "section") row.push_back(FieldValue::string(hit.section ? hit.section->address : ""));
      if (field == "source") row.push_back(FieldValue::string(std::string(SectionCommands::rawValue(hit.source))));
    }
    rows.push_back(std::move(row));
  }
  RecordWriter::writeRecords(rows, fields, command.format(), std::nullopt, environment.io);
}

}  // namespace

const HandlerTable& sectionHandlers() {
  static const HandlerTable table = {{{"cat"}, cat}, {{"outline"}, outline}, {{"search-in"}, searchIn}};
  return table;
}

}  // namespace ravo::RavoNotesCLI
