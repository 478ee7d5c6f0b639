// The app commands: `app open` shows a note in the running application (or
// starts it with the note), `app get-selection` prints what it has selected.
// Neither writes anything to the library.
#include "RavoNotesAutomation/AppSocket/AppOpen.h"
#include "RavoNotesAutomation/CommandLine/HandlerRegistry.h"
#include "RavoNotesAutomation/CommandLine/ListingOptions.h"
#include "RavoNotesAutomation/CommandLine/RecordWriter.h"
#include "RavoNotesAutomation/CommandLine/internal/CommandSupport.h"
#include "RavoNotesAutomation/Service/NoteFields.h"
#include "RavoNotesAutomation/Service/NoteResolution.h"

namespace ravo::RavoNotesCLI {
namespace {

// A base-10 integer with an optional sign; none for anything else.
std::optional<std::int64_t> integerValue(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::size_t used = 0;
  try {
    const long long value = std::stoll(*text, &used, 10);
    if (used != text->size()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

[[noreturn]] void usage(const std::string& message) {
  throw AutomationError(ErrorCode::usage, message);
}

AppPaths libraryPaths(const ParsedCommand& command, const CommandEnvironment& environment) {
  const auto root = libraryRoot(command.dataDir, environment.context);
  if (!root) {
    // The provider reports why the folder was refused.
    (void)environment.library();
    throw AutomationError(ErrorCode::libraryUnavailable, "No library is available");
  }
  return AppPaths(*root);
}

void open(const ParsedCommand& command, CommandEnvironment& environment) {
  AppOpenRequest request{command_detail::requiredSelector(command)};
  request.header = command.value("--header");
  request.edit = command.has("--edit");
  request.newWindow = command.has("--new-window");
  request.floating = command.has("--float");
  request.selectionText = command.value("--selection-text");
  const auto offset = integerValue(command.value("--selection-offset"));
  const auto length = integerValue(command.value("--selection-length"));
  if (!request.selectionText && offset && *offset < 0) usage("Selection offset must be non-negative");
  if (request.selectionText && offset) usage("Provide selection text or selection offset, not both");
  if (request.selectionText && request.selectionText->empty()) usage("Selection text must not be empty");
  if (length && *length < 0) usage("Selection length must be non-negative");
  if (offset) {
    request.selectionOffset = offset;
    request.selectionLength = length;
  }
  const AppPaths paths = libraryPaths(command, environment);
  openNoteInApp(request, paths, environment.context, [&](const NoteSelector& selector) {
    auto library = environment.library();
    return readLibrary(*library, [&](Database& db) { return resolveNote(selector, NoteScope::unrestricted(), db); });
  });
}

FieldValue optionalInteger(const std::optional<std::int64_t>& value) {
  return value ? FieldValue::integer(*value) : FieldValue::null();
}

void getSelection(const ParsedCommand& command, CommandEnvironment& environment) {
  const std::vector<std::string> fields = parseFieldList(command.value("--fields"), fieldListsOf(command.spec));
  const AppPaths paths = libraryPaths(command, environment);
  std::optional<SelectionResult> selection = fetchAppSelection(paths, environment.context);
  if (!selection) {
    if (command.value("--format") == "json") environment.io.write("{}\n");
    return;
  }
  auto library = environment.library();
  const NoteRecord record = readLibrary(*library, [&](Database& db) {
    const Note note = resolveNote(NoteSelector::byId(*selection->noteId), NoteScope::unrestricted(), db);
    return NoteRecord::load({note}, db, command_detail::attachmentExists(*library)).front();
  });
  // What is selected in a locked note is never printed.
  if (record.locked) selection = SelectionResult{selection->noteId, std::nullopt, std::nullopt, std::nullopt};
  FieldRow row;
  for (const std::string& field : fields) {
    if (field == "selectionOffset") {
      row.push_back(optionalInteger(selection->selectionOffset));
    } else if (field == "selectionLength") {
      row.push_back(optionalInteger(selection->selectionLength));
    } else if (field == "selectionText") {
      row.push_back(selection->selectionText ? FieldValue::string(*selection->selectionText) : FieldValue::null());
    } else {
      row.push_back(record.fieldValue(field));
    }
  }
  RecordWriter::writeRecord(row, fields, command.format(), environment.io);
}

}  // namespace

const HandlerTable& appHandlers() {
  static const HandlerTable table = {
      {{"app", "open"}, open},
      {{"app", "get-selection"}, getSelection},
  };
  return table;
}

}  // namespace ravo::RavoNotesCLI
