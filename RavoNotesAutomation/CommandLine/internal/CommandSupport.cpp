#include "RavoNotesAutomation/CommandLine/internal/CommandSupport.h"

#include "RavoNotesAutomation/Service/internal/TagNaming.h"
#include "RavoNotesCore/Attachments/AttachmentStore.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::command_detail {

NoteSelector requiredSelector(const ParsedCommand& command) {
  return NoteSelector::fromArguments(command.positional(0), command.value("--title"));
}

std::optional<NoteSelector> optionalSelector(const ParsedCommand& command) {
  auto id = command.positional(0);
  auto title = command.value("--title");
  if (!id && !title) return std::nullopt;
  return NoteSelector::fromArguments(id, title);
}

AutomationError lockedError(const std::string& noteId) {
  return AutomationError(ErrorCode::noteLocked, "Note is locked: " + noteId);
}

NoteRecord::AttachmentExists attachmentExists(const OpenedLibrary& library) {
  auto store = std::make_shared<AttachmentStore>(library.paths, library.database);
  return [store](const std::string& filename, const std::string& noteId, Database& db) {
    return store->url(filename, noteId, db).has_value();
  };
}

std::string tagText(const std::string& path) {
  return service_detail::tokenOrFallback(path);
}

std::optional<std::string> tagFilterKey(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::u32string scalars = unicode::scalars(*value);
  auto strip = [](char32_t c) { return c == U'#' || unicode::isWhitespace(c) || unicode::isNewline(c); };
  std::size_t start = 0, end = scalars.size();
  while (start < end && strip(scalars[start])) ++start;
  while (end > start && strip(scalars[end - 1])) --end;
  if (start == end) return std::nullopt;
  std::string path = unicode::fromScalars(scalars.substr(start, end - start));
  if (auto token = service_detail::tagToken(path)) path = token->path;
  return service_detail::tagKey(path);
}

}  // namespace ravo::command_detail
