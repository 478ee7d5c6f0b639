#include "RavoNotesAutomation/Service/NoteCreation.h"

#include "RavoNotesAutomation/Service/NoteResolution.h"
#include "RavoNotesAutomation/Service/StoreNoteWriter.h"
#include "RavoNotesAutomation/Service/TagNames.h"
#include "RavoNotesCore/Settings/Settings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string trimmedBlanks(std::string_view text) {
  std::u32string scalars = unicode::scalars(text);
  std::size_t start = 0;
  std::size_t end = scalars.size();
  while (start < end && unicode::isWhitespace(scalars[start])) ++start;
  while (end > start && unicode::isWhitespace(scalars[end - 1])) --end;
  return unicode::fromScalars(std::u32string_view(scalars).substr(start, end - start));
}

WriteGuard creationGuard(const AutomationService& service) {
  if (!service.scope().isActive()) return nullptr;
  WriteScope writeScope;
  writeScope.creating = true;
  writeScope.scope = service.scope();
  return [&service, writeScope](Database& db, GuardStage stage) { service.scopeGuard(db, stage, writeScope); };
}

// The text with the tag line for the tags it must get, at the tag position.
std::string withTagLine(const std::string& text, const std::vector<std::string>& textTags,
                        const std::vector<std::string>& tagsToAdd, TagPosition position) {
  if (tagsToAdd.empty()) return text;
  std::string line;
  try {
    line = StoreNoteWriter::newNoteTagLine(textTags, tagsToAdd);
  } catch (...) {
    throw AutomationService::fromWriteError(std::current_exception());
  }
  if (line.empty()) return text;
  const bool top = position == TagPosition::top;
  if (text.empty()) return top ? line + "\n\n" : "\n\n" + line;
  return StoreNoteWriter::addingTagLine(line, text, top);
}

Note insert(AutomationService& service, const std::string& text, std::optional<CaptureSource> source) {
  try {
    return service.writer().create(text, service.context().now(), source, creationGuard(service));
  } catch (...) {
    throw AutomationService::fromWriteError(std::current_exception());
  }
}

TagPosition tagPositionOf(const AutomationService& service) {
  try {
    return Settings(service.database()).tagPosition();
  } catch (...) {
    throw fromReadError(std::current_exception());
  }
}

}  // namespace

std::optional<std::string> normalizedTitle(const std::optional<std::string>& title) {
  if (!title) return std::nullopt;
  std::string text = *title;
  replaceAll(text, "\r\n", " ");
  replaceAll(text, "\n", " ");
  replaceAll(text, "\r", " ");
  text = trimmedBlanks(text);
  if (text.empty()) return std::nullopt;
  return text;
}

std::string textWithTitle(const std::string& title, const std::string& text) {
  if (text.empty()) return "# " + title;
  if (CanonicalKey::make(NoteParser::metadata(text).title) == CanonicalKey::make(title)) return text;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, feed - start));
    start = feed + 1;
  }
  std::string titleLine = "# " + title;
  const auto index = std::min<std::size_t>(static_cast<std::size_t>(NoteParser::bodyStartLine(text)), lines.size());
  if (index == 0 && lines.front().starts_with(byteOrderMark)) {
    lines.front().erase(0, byteOrderMark.size());
    titleLine.insert(0, byteOrderMark);
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), titleLine);
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i];
  }
  return joined;
}

void requireText(const std::string& text) {
  if (unicode::trimmed(text).empty()) throw AutomationError(ErrorCode::usage, "text must not be empty");
}

NoteRecord createNote(AutomationService& service, const NewNote& request) {
  const std::optional<std::string> title = normalizedTitle(request.title);
  if (request.ifNotExists && !title) throw AutomationError(ErrorCode::usage, "--if-not-exists requires a title");
  if (request.templateName && !request.content.empty()) {
    throw AutomationError(ErrorCode::usage, "Provide content or a template, not both");
  }
  std::vector<std::string> tags;
  for (const auto& name : request.tags) tags.push_back(validatedTagName(name));

  if (request.ifNotExists) {
    std::optional<Note> existing;
    try {
      existing = service.read([&](Database& db) { return resolveNote(NoteSelector::byTitle(*title), service.scope(), db); });
    } catch (const AutomationError& error) {
      if (error.code != ErrorCode::noteNotFound) throw;
    }
    if (existing) return service.recordAfterWrite(*existing, false);
  }
  if (request.templateName) {
    throw AutomationError(ErrorCode::internal, "The library could not be written: notes from templates are not available");
  }

  const TagPosition position = tagPositionOf(service);
  std::string text = TextNormalization::normalizeLineEndings(request.content);
  if (title) text = textWithTitle(*title, text);
  const std::vector<std::string> textTags = NoteParser::metadata(text).tags;
  const std::vector<std::string> tagsToAdd = service.scope().tagsForNewNote(textTags, tags);
  text = withTagLine(text, textTags, tagsToAdd, position);

  const Note note = insert(service, text, std::nullopt);
  if (request.afterCreate) request.afterCreate(note.id);
  return service.recordAfterWrite(note, true);
}

NoteRecord createFromText(AutomationService& service, const std::string& text) {
  requireText(text);
  std::string stored = text;
  if (!service.scope().onlyKeys.empty()) {
    const std::vector<std::string> textTags = NoteParser::metadata(text).tags;
    const std::vector<std::string> tagsToAdd = service.scope().tagsForNewNote(textTags, {});
    stored = withTagLine(text, textTags, tagsToAdd, tagPositionOf(service));
  }
  const Note note = insert(service, stored, CaptureSource::mcp);
  return service.recordAfterWrite(note, true);
}

}  // namespace ravo
