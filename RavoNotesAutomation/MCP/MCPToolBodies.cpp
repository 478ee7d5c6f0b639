#include "RavoNotesAutomation/MCP/MCPToolBodies.h"

#include "RavoNotesAutomation/AppSocket/AppOpen.h"
#include "RavoNotesAutomation/Common/TextEscapes.h"
#include "RavoNotesAutomation/Engine/ContentHash.h"
#include "RavoNotesAutomation/Engine/EditEngine.h"
#include "RavoNotesAutomation/Engine/NoteSections.h"
#include "RavoNotesAutomation/Engine/SectionCommands.h"
#include "RavoNotesAutomation/MCP/MCPToolRequests.h"
#include "RavoNotesAutomation/Service/AttachmentWrites.h"
#include "RavoNotesAutomation/Service/AutomationService.h"
#include "RavoNotesAutomation/Service/FetchURL.h"
#include "RavoNotesAutomation/Service/LibraryErrors.h"
#include "RavoNotesAutomation/Service/LibraryProvider.h"
#include "RavoNotesAutomation/Service/NoteCreation.h"
#include "RavoNotesAutomation/Service/NoteListings.h"
#include "RavoNotesAutomation/Service/NoteMetadataWrites.h"
#include "RavoNotesAutomation/Service/NoteRecord.h"
#include "RavoNotesAutomation/Service/NoteResolution.h"
#include "RavoNotesAutomation/Service/NoteTextWrites.h"
#include "RavoNotesAutomation/Service/RecognisedTexts.h"
#include "RavoNotesAutomation/Service/TagNaming.h"
#include "RavoNotesCore/Attachments/AttachmentStore.h"
#include "RavoNotesCore/Database/Calendar.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Settings/Settings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo::mcptools {

namespace {

// ----- Shared pieces ----------------------------------------------------------

NoteRecord::AttachmentExists attachmentExists(const AutomationLibrary& library) {
  auto store = std::make_shared<AttachmentStore>(library.paths, library.database);
  return [store](const std::string& filename, const std::string& noteId, Database& db) {
    return store->url(filename, noteId, db).has_value();
  };
}

std::vector<NoteRecord> records(const AutomationLibrary& library, const std::vector<Note>& notes, Database& db,
                                const std::optional<std::set<std::string>>& fields = std::nullopt) {
  return NoteRecord::load(notes, db, attachmentExists(library), fields);
}

NoteRecord record(const AutomationLibrary& library, const Note& note, Database& db,
                  const std::optional<std::set<std::string>>& fields = std::nullopt) {
  return records(library, {note}, db, fields).front();
}

JSONValue sectionObject(const OutlineEntry& entry) {
  return JSONValue::object({{"address", entry.address}, {"length", entry.length}, {"offset", entry.offset}});
}

JSONValue strings(const std::vector<std::string>& items) {
  JSONValue::Array array;
  array.reserve(items.size());
  for (const auto& item : items) array.emplace_back(item);
  return JSONValue(std::move(array));
}

[[noreturn]] void noteLocked(const Note& note) {
  throw AutomationError(ErrorCode::noteLocked, "Note is locked: " + note.id);
}

// ----- Writes -----------------------------------------------------------------

std::shared_ptr<AutomationService> service(const MCPTools::Call& call, const AutomationLibrary& library) {
  if (!library.store) throw AutomationError(ErrorCode::internal, "This library cannot be changed from here");
  return std::make_shared<AutomationService>(library.database, library.store, call.tools.context(), call.tools.scope(),
                                             attachmentExists(library));
}

JSONValue writeResult(const TextWriteResult& result, bool wantSection) {
  JSONValue::Object members = {{"changedMetadata", result.mutation.changedFields()}};
  if (wantSection && result.target && result.mutation.after.content) {
    if (auto entry = sectionEntryAfterWrite(result.target, *result.mutation.after.content)) {
      members.emplace_back("section", sectionObject(*entry));
    }
  }
  return JSONValue(std::move(members));
}

EditSpec editSpec(const ToolEdit& edit) {
  EditSpec spec;
  spec.find = edit.find;
  switch (edit.action) {
    case ToolEdit::Action::replace:
      spec.action = EditAction::replace(edit.text);
      break;
    case ToolEdit::Action::insertAfter:
      spec.action = EditAction::insertAfter(edit.text);
      break;
    case ToolEdit::Action::insertBefore:
      spec.action = EditAction::insertBefore(edit.text);
      break;
    case ToolEdit::Action::remove:
      spec.action = EditAction::remove();
      break;
  }
  spec.all = edit.all;
  spec.ignoreCase = edit.ignoreCase;
  spec.word = edit.word;
  return spec;
}

}  // namespace

// ----- Listing and search -----------------------------------------------------

namespace {

// The fields of the metadata object, and the text when it is shown too.
std::set<std::string> recordFields(bool includeContent) {
  std::set<std::string> fields = {"id",       "title", "locked",   "tags",  "length", "created",
                                  "modified", "pins",  "location", "todos", "done",   "attachments"};
  if (includeContent) fields.insert("content");
  return fields;
}

RecordListing listing(const MCPTools::Call& call, const AutomationLibrary& library, RecordListingRequest request,
                      bool includeContent) {
  request.fields = recordFields(includeContent);
  request.wantsRows = !request.limit || *request.limit > 0;
  return readLibrary(
      library, [&](Database& db) { return listRecords(request, call.tools.scope(), attachmentExists(library), db); });
}

}  // namespace

JSONValue listNotes(const MCPTools::Call& call) {
  const ListNotesRequest request = parseListNotes(call.arguments);
  const auto library = call.library();
  RecordListingRequest query;
  query.location = request.location;
  query.tagKey = tagFilterKey(request.tag);
  query.sort = request.sort;
  query.limit = request.limit;
  query.offset = request.offset;
  const RecordListing found = listing(call, *library, std::move(query), request.includeContent);

  JSONValue::Array entries;
  for (const NoteRecord& note : found.records) {
    if (!request.includeContent) {
      entries.push_back(note.jsonValue());
    } else if (note.content) {
      entries.push_back(JSONValue::object({{"content", *note.content}, {"metadata", note.jsonValue()}}));
    }
  }
  return JSONValue::object(
      {{request.includeContent ? "notes" : "metadata", JSONValue(std::move(entries))}, {"total", found.total}});
}

JSONValue searchNotes(const MCPTools::Call& call) {
  const SearchNotesRequest request = parseSearchNotes(call.arguments);
  const auto library = call.library();
  RecordListingRequest query;
  query.search = listingSearch(request.query, call.tools.context());
  query.location = request.location;
  query.sort = request.sort;
  query.limit = request.limit;
  query.offset = request.offset;
  const RecordListing found = listing(call, *library, std::move(query), request.includeContent);

  JSONValue::Array entries;
  for (std::size_t i = 0; i < found.records.size(); ++i) {
    const NoteRecord& note = found.records[i];
    const std::int64_t matchCount = found.matchCounts[i];
    if (!request.includeContent) {
      entries.push_back(JSONValue::object({{"matchCount", matchCount}, {"metadata", note.jsonValue()}}));
    } else if (note.content) {
      entries.push_back(JSONValue::object(
          {{"matchCount", matchCount},
           {"note", JSONValue::object({{"content", *note.content}, {"metadata", note.jsonValue()}})}}));
    }
  }
  return JSONValue::object({{request.includeContent ? "resultsWithContent" : "results", JSONValue(std::move(entries))},
                            {"total", found.total}});
}

JSONValue getNote(const MCPTools::Call& call) {
  const GetNoteRequest request = parseGetNote(call.arguments);
  const auto library = call.library();
  return readLibrary(*library, [&](Database& db) {
    const Note note = resolveNote(request.note, call.tools.scope(), db);
    if (request.includeContent && note.isLocked) noteLocked(note);
    const NoteRecord found = record(*library, note, db);
    JSONValue::Object result = {{"metadata", found.jsonValue()}};
    if (request.includeContent && found.content) result.emplace_back("content", *found.content);
    return JSONValue(std::move(result));
  });
}

JSONValue listTags(const MCPTools::Call& call) {
  const auto selector = optionalNote(call.arguments);
  const auto library = call.library();
  return readLibrary(*library, [&](Database& db) {
    if (selector) {
      const Note note = resolveNote(*selector, call.tools.scope(), db);
      return JSONValue::object({{"tags", strings(record(*library, note, db, std::set<std::string>{"tags"}).tags)}});
    }
    const auto tags = libraryTags(call.tools.scope(), db);
    return JSONValue::object({{"tags", strings(tags)}});
  });
}

JSONValue listPins(const MCPTools::Call& call) {
  const auto selector = optionalNote(call.arguments);
  const auto library = call.library();
  return readLibrary(*library, [&](Database& db) {
    std::vector<std::string> pins;
    if (selector) {
      const Note note = resolveNote(*selector, call.tools.scope(), db);
      for (const auto& pin : record(*library, note, db, std::set<std::string>{"pins"}).pins) {
        pins.push_back(pin.tagPath ? *pin.tagPath : "global");
      }
      return JSONValue::object({{"pins", strings(pins)}});
    }
    for (const NoteRecord::Pin& pin : libraryPins(call.tools.scope(), db)) {
      pins.push_back(pin.tagPath ? *pin.tagPath : "global");
    }
    return JSONValue::object({{"pins", strings(pins)}});
  });
}

// ----- Section reading ----------------------------------------------------------

namespace {

// The note of a section-reading tool, with its parsed address; a locked
// note is refused whatever the arguments.
struct ReadNote {
  Note note;
  std::optional<SectionAddress> address;
};

ReadNote readNote(const MCPTools::Call& call, const AutomationLibrary& library, const NoteSelector& selector,
                  const std::optional<std::string>& address) {
  return readLibrary(library, [&](Database& db) {
    ReadNote read{resolveNote(selector, call.tools.scope(), db), std::nullopt};
    if (address) read.address = SectionAddress::parse(*address);
    if (read.note.isLocked) noteLocked(read.note);
    return read;
  });
}

}  // namespace

JSONValue readNoteContent(const MCPTools::Call& call) {
  const ReadNoteContentRequest request = parseReadNoteContent(call.arguments);
  const auto library = call.library();
  const ReadNote read = readNote(call, *library, request.note, request.address);
  const std::string& text = read.note.text;

  if (read.address) {
    const NoteSections sections(text);
    const OutlineEntry entry = sections.outlineEntry(sections.resolve(*read.address));
    const std::string section =
        text.substr(static_cast<std::size_t>(entry.offset), static_cast<std::size_t>(entry.length));
    return JSONValue::object({{"content", section}, {"hash", contentHash(section)}, {"section", sectionObject(entry)}});
  }
  if (!request.offset && !request.limit) {
    return JSONValue::object({{"content", text}, {"hash", contentHash(text)}});
  }
  return JSONValue::object({{"content", SectionCommands::byteSlice(text, request.offset.value_or(0), request.limit)}});
}

JSONValue readNoteOutline(const MCPTools::Call& call) {
  const ReadNoteOutlineRequest request = parseReadNoteOutline(call.arguments);
  const auto library = call.library();
  const ReadNote read = readNote(call, *library, request.note, request.address);
  const NoteSections sections(read.note.text);
  std::optional<NoteSections::Target> target;
  if (read.address) target = sections.resolve(*read.address);
  JSONValue::Array outline;
  for (const OutlineEntry& entry : sections.outline(target)) outline.push_back(sectionObject(entry));
  return JSONValue::object({{"outline", JSONValue(std::move(outline))}});
}

JSONValue searchInNote(const MCPTools::Call& call) {
  const SearchInNoteRequest request = parseSearchInNote(call.arguments);
  const auto library = call.library();
  std::map<std::string, std::string> recognised;
  const ReadNote read = readLibrary(*library, [&](Database& db) {
    ReadNote found{resolveNote(request.note, call.tools.scope(), db), std::nullopt};
    if (request.address) found.address = SectionAddress::parse(*request.address);
    if (found.note.isLocked) noteLocked(found.note);
    recognised = recognisedAttachmentTexts(found.note.id, db);
    return found;
  });

  std::vector<SectionCommands::AttachmentLink> links;
  for (const NoteParser::AttachmentLink& link : NoteParser::attachmentLinks(read.note.text)) {
    links.push_back({link.filename, link.offset});
  }
  const auto hits = SectionCommands::findHits(request.string, NoteSections(read.note.text), recognised, links,
                                              read.address, request.context, request.limit);
  const std::size_t shown = hits.size();
  JSONValue::Array matches;
  for (std::size_t i = 0; i < shown; ++i) {
    const SectionCommands::Hit& hit = hits[i];
    JSONValue::Object match = {{"offset", hit.offset},
                               {"snippet", TextEscapes::escape(hit.snippet)},
                               {"source", std::string(SectionCommands::rawValue(hit.source))}};
    if (hit.section) match.emplace_back("section", sectionObject(*hit.section));
    matches.emplace_back(std::move(match));
  }
  return JSONValue::object({{"matches", JSONValue(std::move(matches))}});
}

// ----- Note creation ------------------------------------------------------------

namespace {

// The metadata members of a record plus its text, when it carries one.
JSONValue flatNote(const NoteRecord& note) {
  JSONValue::Object members = *note.jsonValue().objectValue();
  if (note.content) members.emplace_back("content", *note.content);
  return JSONValue(std::move(members));
}

}  // namespace

JSONValue createNote(const MCPTools::Call& call) {
  const CreateNoteRequest request = parseCreateNote(call.arguments);
  const auto library = call.library();
  const auto writes = service(call, *library);
  NewNote note;
  note.title = request.title;
  note.content = request.content;
  note.tags = request.tags;
  note.ifNotExists = request.ifNotExists;
  return flatNote(ravo::createNote(*writes, note));
}

JSONValue createNoteFromTemplate(const MCPTools::Call& call) {
  const CreateFromTemplateRequest request = parseCreateFromTemplate(call.arguments);
  const auto library = call.library();
  const auto writes = service(call, *library);
  NewNote note;
  note.title = request.title;
  note.tags = request.tags;
  note.templateName = request.templateName;
  return flatNote(ravo::createNote(*writes, note));
}

JSONValue captureThought(const MCPTools::Call& call) {
  const CaptureThoughtRequest request = parseCaptureThought(call.arguments);
  const auto library = call.library();
  const auto writes = service(call, *library);
  return flatNote(createFromText(*writes, request.text));
}

// ----- Note editing -------------------------------------------------------------

JSONValue appendToNote(const MCPTools::Call& call) {
  const AppendRequest request = parseAppend(call.arguments);
  const auto library = call.library();
  const auto writes = service(call, *library);
  const TagPosition tagPosition = Settings(library->database).tagPosition();
  const auto position = request.position == AppendPosition::beginning ? InsertPosition::beginning : InsertPosition::end;
  const TextWriteResult result =
      appendText(*writes, request.note, request.address, request.content, position, tagPosition, false);
  return writeResult(result, true);
}

JSONValue overwriteNote(const MCPTools::Call& call) {
  const OverwriteRequest request = parseOverwrite(call.arguments);
  const auto library = call.library();
  const auto writes = service(call, *library);
  const TextWriteResult result =
      overwriteText(*writes, request.note, request.address, request.baseHash, request.content,
                    AttachmentRemovalPolicy::expecting(request.expectedRemovedAttachments), false);
  return writeResult(result, !request.content.empty());
}

JSONValue editNote(const MCPTools::Call& call) {
  const EditNoteRequest request = parseEditNote(call.arguments);
  std::vector<EditSpec> specs;
  for (const ToolEdit& edit : request.edits) specs.push_back(editSpec(edit));
  const auto library = call.library();
  const auto writes = service(call, *library);
  const TextWriteResult result =
      editText(*writes, request.note, request.address, specs,
               AttachmentRemovalPolicy::expecting(request.expectedRemovedAttachments), false);

  JSONValue::Array ops;
  const std::optional<NoteSections> sections =
      result.mutation.after.content ? std::optional<NoteSections>(NoteSections(*result.mutation.after.content))
                                    : std::nullopt;
  for (const auto& [index, offset] : result.editOffsets) {
    JSONValue::Object op = {{"index", static_cast<std::int64_t>(index)}};
    if (sections) {
      if (auto entry = sections->entry(offset)) op.emplace_back("section", sectionObject(*entry));
    }
    ops.emplace_back(std::move(op));
  }
  return JSONValue::object({{"changedMetadata", result.mutation.changedFields()}, {"ops", JSONValue(std::move(ops))}});
}

// ----- Pins and library-wide tag changes ----------------------------------------

namespace {

JSONValue updatePins(const MCPTools::Call& call, bool pinned) {
  const PinsRequest request = parsePins(call.arguments);
  const auto library = call.library();
  const auto writes = service(call, *library);
  return ravo::updatePins(*writes, *library->store, request.note, request.targets, pinned).changedFields();
}

}  // namespace

JSONValue addPins(const MCPTools::Call& call) {
  return updatePins(call, true);
}
JSONValue removePins(const MCPTools::Call& call) {
  return updatePins(call, false);
}

JSONValue renameTag(const MCPTools::Call& call) {
  const RenameTagRequest request = parseRenameTag(call.arguments);
  const auto library = call.library();
  const auto writes = service(call, *library);
  const std::int64_t updated =
      ravo::renameTag(*writes, *library->store, request.oldName, request.newName, request.force);
  return JSONValue::object({{"notesUpdated", updated}});
}

JSONValue deleteTag(const MCPTools::Call& call) {
  const DeleteTagRequest request = parseDeleteTag(call.arguments);
  const auto library = call.library();
  const auto writes = service(call, *library);
  return JSONValue::object({{"notesUpdated", ravo::deleteTag(*writes, *library->store, request.tag)}});
}

// ----- Attachments and the application ------------------------------------------

JSONValue listAttachments(const MCPTools::Call& call) {
  const NoteSelector selector = requiredNote(call.arguments);
  const auto library = call.library();
  const auto writes = service(call, *library);
  const AttachmentStore attachments(library->paths, library->database);
  JSONValue::Array files;
  for (const AttachmentFile& file : attachmentSizes(*writes, attachments, selector)) {
    files.push_back(
        JSONValue::object({{"filename", file.name}, {"size", static_cast<std::int64_t>(file.size.value_or(0))}}));
  }
  return JSONValue::object({{"attachments", JSONValue(std::move(files))}});
}

JSONValue deleteAttachment(const MCPTools::Call& call) {
  const DeleteAttachmentRequest request = parseDeleteAttachment(call.arguments);
  const auto library = call.library();
  const auto writes = service(call, *library);
  const AttachmentStore attachments(library->paths, library->database);
  return ravo::deleteAttachment(*writes, attachments, request.note, request.filename, false).changedFields();
}

JSONValue addAttachmentFromURL(const MCPTools::Call& call) {
  const AddAttachmentRequest request = parseAddAttachment(call.arguments);
  // Refusals that need no library (scheme, length, local hosts) come first.
  const FetchURL url = parseFetchURL(request.url);
  const auto library = call.library();
  const auto writes = service(call, *library);
  const AttachmentStore attachments(library->paths, library->database);
  const TagPosition tagPosition = Settings(library->database).tagPosition();
  return ravo::addAttachmentFromURL(*writes, attachments, request.note, url.text, request.filename, false, tagPosition)
      .changedFields();
}

JSONValue appOpenNote(const MCPTools::Call& call) {
  const AppOpenRequestArgs arguments = parseAppOpenNote(call.arguments);
  AppOpenRequest request{arguments.note,
                         arguments.header,
                         arguments.edit,
                         arguments.newWindow,
                         arguments.floating,
                         arguments.selectionText,
                         arguments.selectionOffset,
                         arguments.selectionLength};
  const auto library = call.library();
  openNoteInApp(request, library->paths, call.tools.context(), [&](const NoteSelector& selector) {
    return readLibrary(*library, [&](Database& db) { return resolveNote(selector, call.tools.scope(), db); });
  });
  return JSONValue::emptyObject();
}

JSONValue appGetSelection(const MCPTools::Call& call) {
  const AppGetSelectionRequest request = parseAppGetSelection(call.arguments);
  const auto library = call.library();
  const std::optional<SelectionResult> selection = fetchAppSelection(library->paths, call.tools.context());
  if (!selection) return JSONValue::emptyObject();
  std::optional<NoteRecord> shown;
  try {
    shown = readLibrary(*library, [&](Database& db) {
      return record(*library, resolveNote(NoteSelector::byId(*selection->noteId), call.tools.scope(), db), db);
    });
  } catch (const AutomationError& error) {
    // A note outside the scope is never shown: the answer is "nothing open".
    if (error.code == ErrorCode::outOfScope) return JSONValue::emptyObject();
    throw;
  }
  JSONValue::Object members = {{"metadata", shown->jsonValue()}};
  if (!shown->locked && selection->selectionOffset && selection->selectionLength.value_or(0) > 0 &&
      selection->selectionText) {
    members.emplace_back("selection", JSONValue::object({{"length", *selection->selectionLength},
                                                         {"offset", *selection->selectionOffset},
                                                         {"text", *selection->selectionText}}));
  }
  if (request.includeContent && !shown->locked && shown->content) members.emplace_back("content", *shown->content);
  return JSONValue(std::move(members));
}

// ----- Tags of one note and the note's location ---------------------------------

namespace {

// The library's writer; tag and location changes go through it.
NoteWriter& writerOf(const AutomationLibrary& library) {
  if (!library.store) throw AutomationError(ErrorCode::internal, "This library cannot be changed from here");
  return *library.store;
}

Date now(const MCPTools::Call& call) {
  const auto& clock = call.tools.context().now;
  return clock ? clock() : std::chrono::system_clock::now();
}

JSONValue updateTags(const MCPTools::Call& call, bool adding) {
  const TagsRequest request = parseTags(call.arguments);
  const auto library = call.library();
  NoteWriter& writer = writerOf(*library);
  const auto writes = service(call, *library);
  const Date at = now(call);
  const TagOperation operation = [&](const std::vector<std::string>& paths, const std::string& noteId,
                                     TagPosition position, const WriteGuard& guard) {
    writer.changeTags({.noteId = noteId,
                       .paths = paths,
                       .adding = adding,
                       .position = position,
                       .now = at,
                       .preservingModifiedDate = true},
                      guard);
  };
  return ravo::updateTags(*writes, request.note, request.tags, operation).changedFields();
}

JSONValue moveNote(const MCPTools::Call& call, NoteLocation target) {
  const NoteSelector selector = requiredNote(call.arguments);
  const auto library = call.library();
  NoteWriter& writer = writerOf(*library);
  const auto writes = service(call, *library);
  const Date at = now(call);
  const MoveOperation operation = [&](const std::string& noteId, const WriteGuard& guard) {
    writer.move(noteId, target, at, guard);
  };
  return ravo::moveNote(*writes, selector, target, operation).changedFields();
}

}  // namespace

JSONValue addTags(const MCPTools::Call& call) {
  return updateTags(call, true);
}
JSONValue removeTags(const MCPTools::Call& call) {
  return updateTags(call, false);
}
JSONValue archiveNote(const MCPTools::Call& call) {
  return moveNote(call, NoteLocation::archive);
}
JSONValue trashNote(const MCPTools::Call& call) {
  return moveNote(call, NoteLocation::trash);
}
JSONValue restoreNote(const MCPTools::Call& call) {
  return moveNote(call, NoteLocation::notes);
}

}  // namespace ravo::mcptools
