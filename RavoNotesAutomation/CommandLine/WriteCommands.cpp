// The commands that change notes: append, edit, overwrite, the tag and pin
// commands and the moves. Each checks its command line before it opens the
// library, then makes one call of the automation service, whose write path
// re-reads the note and retries when another writer changed it. They print
// nothing on success.
#include <memory>

#include "RavoNotesAutomation/CommandLine/CommandArguments.h"
#include "RavoNotesAutomation/CommandLine/HandlerRegistry.h"
#include "RavoNotesAutomation/CommandLine/ListingOptions.h"
#include "RavoNotesAutomation/CommandLine/RecordWriter.h"
#include "RavoNotesAutomation/CommandLine/internal/CommandSupport.h"
#include "RavoNotesAutomation/Service/NoteCreation.h"
#include "RavoNotesAutomation/Service/NoteMetadataWrites.h"
#include "RavoNotesAutomation/Service/NoteTextWrites.h"
#include "RavoNotesAutomation/Service/TagNames.h"
#include "RavoNotesCore/Settings/Settings.h"

namespace ravo::RavoNotesCLI {
namespace {

// The service of one write over the command's library, in the empty scope.
struct WriteService {
  std::shared_ptr<AutomationLibrary> library;
  AutomationService service;

  explicit WriteService(const CommandEnvironment& environment)
      : WriteService(environment.library(), environment.context) {}

 private:
  WriteService(std::shared_ptr<AutomationLibrary> opened, const AutomationContext& context)
      : library(opened),
        service(opened->database, opened->store, context, NoteScope::unrestricted(),
                command_detail::attachmentExists(*opened)) {}
};

InsertPosition parsePosition(const std::optional<std::string>& value) {
  if (!value || *value == "end") return InsertPosition::end;
  if (*value == "beginning") return InsertPosition::beginning;
  throw AutomationError(ErrorCode::usage, "Invalid position: " + *value + " (use beginning or end)");
}

// The note and the values of tags add/remove and pin add/remove: a --title
// takes every positional as a value; else the first positional is the id.
std::pair<NoteSelector, std::vector<std::string>> selectorAndValues(const ParsedCommand& command) {
  for (auto it = command.ordered.rbegin(); it != command.ordered.rend(); ++it) {
    if (it->option == "--title" && it->value) return {NoteSelector::byTitle(*it->value), command.positionals};
  }
  if (command.positionals.empty()) throw AutomationError(ErrorCode::usage, "Note ID or title is required");
  return {NoteSelector::byId(command.positionals.front()),
          std::vector<std::string>(command.positionals.begin() + 1, command.positionals.end())};
}

std::vector<EditSpec> editsFromCommandLine(const ParsedCommand& command) {
  const bool all = command.has("--all");
  const bool ignoreCase = command.has("--ignore-case");
  const bool word = command.has("--word");
  const AutomationError unpaired(ErrorCode::usage,
                                 "Every --find must be followed by exactly one action: --replace, --insert-after, "
                                 "--insert-before or --delete");
  std::vector<EditSpec> edits;
  std::optional<std::string> pending;
  for (const ParsedCommand::Occurrence& occurrence : command.ordered) {
    const std::string text = occurrence.value.value_or("");
    std::optional<EditAction> action;
    if (occurrence.option == "--find") {
      if (pending) throw unpaired;
      pending = text;
      continue;
    }
    if (occurrence.option == "--replace") action = EditAction::replace(text);
    if (occurrence.option == "--insert-after") action = EditAction::insertAfter(text);
    if (occurrence.option == "--insert-before") action = EditAction::insertBefore(text);
    if (occurrence.option == "--delete") action = EditAction::remove();
    if (!action) continue;
    if (!pending) throw unpaired;
    edits.push_back({*pending, *action, all, ignoreCase, word});
    pending.reset();
  }
  if (pending) throw unpaired;
  if (edits.empty()) {
    const std::string label = "--find <find>";
    throw usageError("Missing expected argument '" + label + "'",
                     std::make_pair(label, optionHelp("edit", "--find").value_or("")), "edit");
  }
  return edits;
}

void append(const ParsedCommand& command, CommandEnvironment& environment) {
  const NoteSelector selector = command_detail::requiredSelector(command);
  const InsertPosition position = parsePosition(command.value("--position"));
  const std::string content = requiredContent(command, environment.io, environment.context.maxAttachmentBytes);
  WriteService write(environment);
  const TagPosition tagPosition = Settings(write.library->database).tagPosition();
  (void)appendText(write.service, selector, command.value("--section"), content, position, tagPosition,
                   command.has("--no-update-modified"));
}

void edit(const ParsedCommand& command, CommandEnvironment& environment) {
  const NoteSelector selector = command_detail::requiredSelector(command);
  const std::vector<EditSpec> edits = editsFromCommandLine(command);
  WriteService write(environment);
  (void)editText(write.service, selector, command.value("--section"), edits,
                 AttachmentRemovalPolicy::forceFlag(command.has("--force")), command.has("--no-update-modified"));
}

void overwrite(const ParsedCommand& command, CommandEnvironment& environment) {
  const NoteSelector selector = command_detail::requiredSelector(command);
  const std::string content = requiredContent(command, environment.io, environment.context.maxAttachmentBytes);
  WriteService write(environment);
  (void)overwriteText(write.service, selector, command.value("--section"), command.value("--base"), content,
                      AttachmentRemovalPolicy::forceFlag(command.has("--force")), command.has("--no-update-modified"));
}

void changeTags(const ParsedCommand& command, CommandEnvironment& environment, bool adding) {
  auto [selector, tags] = selectorAndValues(command);
  if (tags.empty()) throw AutomationError(ErrorCode::usage, "<tags> is required");
  for (const std::string& tag : tags) (void)validatedTagName(tag);
  WriteService write(environment);
  NoteWriter& store = *write.library->store;
  const AutomationContext& context = environment.context;
  (void)updateTags(write.service, selector, tags,
                   [&](const std::vector<std::string>& paths, const std::string& noteId, TagPosition position,
                       const WriteGuard& guard) {
                     store.changeTags({.noteId = noteId,
                                       .paths = paths,
                                       .adding = adding,
                                       .position = position,
                                       .now = context.now(),
                                       .preservingModifiedDate = true},
                                      guard);
                   });
}

void renameTag(const ParsedCommand& command, CommandEnvironment& environment) {
  const std::string source = tagArgument("old", command.positional(0), command.value("--from"));
  const std::string target =
      tagArgument("new", command.positionals.size() >= 2 ? command.positional(1) : std::nullopt, command.value("--to"));
  (void)validateTagRename(source, target);
  WriteService write(environment);
  (void)ravo::renameTag(write.service, *write.library->store, source, target, command.has("--force"));
}

void deleteTag(const ParsedCommand& command, CommandEnvironment& environment) {
  const std::string name = tagArgument("tag", command.positional(0), command.value("--name"));
  (void)validatedTagName(name);
  WriteService write(environment);
  (void)ravo::deleteTag(write.service, *write.library->store, name);
}

void changePins(const ParsedCommand& command, CommandEnvironment& environment, bool adding) {
  auto [selector, targets] = selectorAndValues(command);
  if (targets.empty()) throw AutomationError(ErrorCode::usage, "<targets> is required");
  WriteService write(environment);
  (void)updatePins(write.service, *write.library->store, selector, targets, adding);
}

void move(const ParsedCommand& command, CommandEnvironment& environment, NoteLocation target) {
  const NoteSelector selector = command_detail::requiredSelector(command);
  WriteService write(environment);
  NoteWriter& store = *write.library->store;
  const AutomationContext& context = environment.context;
  (void)moveNote(write.service, selector, target, [&](const std::string& noteId, const WriteGuard& guard) {
    store.move(noteId, target, context.now(), guard);
  });
}

void create(const ParsedCommand& command, CommandEnvironment& environment) {
  NewNote request;
  request.title = command.positional(0);
  request.templateName = command.value("--template");
  request.ifNotExists = command.has("--if-not-exists");
  // A template brings its own text, so standard input is not read for one.
  request.content = request.templateName ? command.value("--content").value_or("")
                                         : command.content(environment.io, environment.context.maxAttachmentBytes);
  if (request.ifNotExists && !normalizedTitle(request.title)) {
    throw AutomationError(ErrorCode::usage, "--if-not-exists requires a title");
  }
  if (request.templateName && !request.content.empty()) {
    throw AutomationError(ErrorCode::usage, "Provide content or a template, not both");
  }
  request.tags = parseTagList(command.value("--tags"));
  const std::vector<std::string> fields = parseFieldList(command.value("--fields"), fieldListsOf(command.spec));
  WriteService write(environment);
  const NoteRecord record = createNote(write.service, request);
  FieldRow row;
  for (const std::string& field : fields) row.push_back(record.fieldValue(field));
  RecordWriter::writeRecord(row, fields, command.format(), environment.io);
}

CommandHandler with(void (*body)(const ParsedCommand&, CommandEnvironment&, bool), bool flag) {
  return
      [body, flag](const ParsedCommand& command, CommandEnvironment& environment) { body(command, environment, flag); };
}

CommandHandler moving(NoteLocation target) {
  return
      [target](const ParsedCommand& command, CommandEnvironment& environment) { move(command, environment, target); };
}

}  // namespace

const HandlerTable& writeHandlers() {
  static const HandlerTable table = {
      {{"create"}, create},
      {{"append"}, append},
      {{"edit"}, edit},
      {{"overwrite"}, overwrite},
      {{"tags", "add"}, with(changeTags, true)},
      {{"tags", "remove"}, with(changeTags, false)},
      {{"tags", "rename"}, renameTag},
      {{"tags", "delete"}, deleteTag},
      {{"pin", "add"}, with(changePins, true)},
      {{"pin", "remove"}, with(changePins, false)},
      {{"trash"}, moving(NoteLocation::trash)},
      {{"archive"}, moving(NoteLocation::archive)},
      {{"restore"}, moving(NoteLocation::notes)},
  };
  return table;
}

}  // namespace ravo::RavoNotesCLI
