// The attachments commands: list, add (from standard input), add-url, delete
// and save (to standard output). The refusals that need no library (names,
// terminals, the size limit) come before the library is opened.
#include <set>

#include "RavoNotesAutomation/CommandLine/CommandArguments.h"
#include "RavoNotesAutomation/CommandLine/HandlerRegistry.h"
#include "RavoNotesAutomation/CommandLine/ListingOptions.h"
#include "RavoNotesAutomation/CommandLine/RecordWriter.h"
#include "RavoNotesAutomation/CommandLine/internal/CommandSupport.h"
#include "RavoNotesAutomation/Service/AttachmentWrites.h"
#include "RavoNotesAutomation/Service/FetchURL.h"
#include "RavoNotesCore/Attachments/AttachmentStore.h"
#include "RavoNotesCore/Settings/Settings.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::RavoNotesCLI {
namespace {

// The service and attachment store of one command over its library.
struct AttachmentService {
  std::shared_ptr<AutomationLibrary> library;
  AutomationService service;
  AttachmentStore store;

  explicit AttachmentService(const CommandEnvironment& environment)
      : AttachmentService(environment.library(), environment.context) {}

 private:
  AttachmentService(std::shared_ptr<AutomationLibrary> opened, const AutomationContext& context)
      : library(opened),
        service(opened->database, opened->store, context, NoteScope::unrestricted(),
                command_detail::attachmentExists(*opened)),
        store(opened->paths, opened->database) {}
};

std::string requiredFilename(const ParsedCommand& command) {
  auto name = filenameOption(command);
  if (!name) throw AutomationError(ErrorCode::usage, "--filename is required");
  return *name;
}

void list(const ParsedCommand& command, CommandEnvironment& environment) {
  const NoteSelector selector = command_detail::requiredSelector(command);
  AttachmentService attachments(environment);
  std::vector<std::string> fields;
  const std::vector<AttachmentFile> files = attachmentSizes(
      attachments.service, attachments.store, selector,
      [&](const Note&) { fields = parseFieldList(command.value("--fields"), fieldListsOf(command.spec)); });
  std::vector<FieldRow> rows;
  for (const AttachmentFile& file : files) {
    FieldRow row;
    for (const std::string& field : fields) {
      row.push_back(field == "size" ? FieldValue::integer(static_cast<std::int64_t>(file.size.value_or(0)))
                                    : FieldValue::string(file.name));
    }
    rows.push_back(std::move(row));
  }
  RecordWriter::writeRecords(rows, fields, command.format(), std::nullopt, environment.io);
}

void add(const ParsedCommand& command, CommandEnvironment& environment) {
  const NoteSelector selector = command_detail::requiredSelector(command);
  const std::string name = requiredFilename(command);
  if (environment.io.stdinIsTTY) {
    throw AutomationError(ErrorCode::usage, "Attachment data is read from stdin; pipe a file in");
  }
  const std::int64_t limit = environment.context.maxAttachmentBytes;
  std::string data;
  try {
    // One byte more than accepted tells an input of exactly the limit from a longer one.
    data = environment.io.readStdinLimited(limit + 1);
  } catch (const std::system_error& error) {
    throw AutomationError(ErrorCode::internal, "Standard input could not be read: " + error.code().message());
  }
  if (static_cast<std::int64_t>(data.size()) > limit) {
    throw AutomationError(ErrorCode::usage, "Attachment is larger than " + describeByteLimit(limit));
  }
  if (data.empty()) throw AutomationError(ErrorCode::usage, "Attachment data is empty");
  AttachmentService attachments(environment);
  const TagPosition tagPosition = Settings(attachments.library->database).tagPosition();
  (void)addAttachment(attachments.service, attachments.store, selector, data, name, command.has("--no-update-modified"),
                      tagPosition);
}

void addURL(const ParsedCommand& command, CommandEnvironment& environment) {
  const NoteSelector selector = command_detail::requiredSelector(command);
  const auto url = command.value("--url");
  if (!url || unicode::trimmed(*url).empty()) throw AutomationError(ErrorCode::usage, "--url is required");
  // Refusals that need no library (scheme, length, local hosts) come first.
  const FetchURL parsed = parseFetchURL(*url);
  const std::optional<std::string> name = filenameOption(command);
  AttachmentService attachments(environment);
  const TagPosition tagPosition = Settings(attachments.library->database).tagPosition();
  (void)addAttachmentFromURL(attachments.service, attachments.store, selector, parsed.text, name,
                             command.has("--no-update-modified"), tagPosition);
}

void remove(const ParsedCommand& command, CommandEnvironment& environment) {
  const NoteSelector selector = command_detail::requiredSelector(command);
  const std::string name = requiredFilename(command);
  AttachmentService attachments(environment);
  (void)deleteAttachment(attachments.service, attachments.store, selector, name, command.has("--no-update-modified"));
}

void save(const ParsedCommand& command, CommandEnvironment& environment) {
  const NoteSelector selector = command_detail::requiredSelector(command);
  const std::string name = requiredFilename(command);
  if (environment.io.stdoutIsTTY) {
    throw AutomationError(ErrorCode::usage, "Refusing to write binary data to a terminal; redirect stdout to a file");
  }
  AttachmentService attachments(environment);
  const AttachmentFile file = attachmentFile(attachments.service, attachments.store, selector, name);
  const fs::UniqueFd handle = openAttachmentForReading(file.path, name);
  copyToStandardOutput(handle, environment.io);
}

}  // namespace

const HandlerTable& attachmentHandlers() {
  static const HandlerTable table = {
      {{"attachments", "list"}, list},     {{"attachments", "add"}, add},   {{"attachments", "add-url"}, addURL},
      {{"attachments", "delete"}, remove}, {{"attachments", "save"}, save},
  };
  return table;
}

}  // namespace ravo::RavoNotesCLI
