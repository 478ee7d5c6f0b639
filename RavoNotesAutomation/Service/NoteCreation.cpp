#include "RavoNotesAutomation/Service/NoteCreation.h"

#include <algorithm>

#include "RavoNotesAutomation/Service/NoteResolution.h"
#include "RavoNotesAutomation/Service/StoreNoteWriter.h"
#include "RavoNotesAutomation/Service/TagNames.h"
#include "RavoNotesCore/Database/Calendar.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Queries/Templates.h"
#include "RavoNotesCore/Settings/Settings.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

std::string trimmedBlanks(std::string_view text) {
  std::u32string scalars = unicode::scalars(text);
  std::size_t start = 0;
  std::size_t end = scalars.size();
  while (start < end && unicode::isWhitespace(scalars[start])) ++start;
  while (end > start && unicode::isWhitespace(scalars[end - 1])) --end;
  return unicode::fromScalars(std::u32string_view(scalars).substr(start, end - start));
}

// A locked note in the notes that carries the template tag (directly or
// through a tag below it); over the alias n.
constexpr std::string_view lockedTemplateCondition =
    "n.location = 'notes' AND n.deletedAt IS NULL AND n.isLocked AND EXISTS (SELECT 1 FROM note_tag nt JOIN tag t ON "
    "t.id = nt.tagId\n"
    "                       WHERE nt.noteId = n.id AND t.pathKey = 'template')";

AutomationError outsideScope(const std::string& id) {
  return AutomationError(ErrorCode::outOfScope, "Note is outside this server's scope: " + id);
}

// The first template answering to the name by the lookup rules, with
// whether it lies in the scope.
std::optional<std::pair<TemplateInfo, bool>> listedTemplate(const std::string& name, const NoteScope& scope,
                                                            Database& db) {
  const std::vector<TemplateInfo> templates = Templates::list(db);
  std::vector<bool> inScope;
  inScope.reserve(templates.size());
  for (const auto& info : templates) inScope.push_back(includesNote(scope, info.id, db));

  for (std::size_t i = 0; i < templates.size(); ++i) {
    if (templates[i].id == name) return std::make_pair(templates[i], static_cast<bool>(inScope[i]));
  }
  const std::vector<std::string> keys = TitleKey::lookupKeys(name);
  for (std::size_t i = 0; i < templates.size(); ++i) {
    if (!inScope[i]) continue;
    const std::string key = TitleKey::make(templates[i].title);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) return std::make_pair(templates[i], true);
  }
  const std::string lowered = unicode::lowercased(name);
  for (std::size_t i = 0; i < templates.size(); ++i) {
    if (unicode::lowercased(templates[i].title) == lowered) {
      return std::make_pair(templates[i], static_cast<bool>(inScope[i]));
    }
  }
  return std::nullopt;
}

// The id of a locked template answering to the name: by id, else by title
// among the notes in the scope.
std::optional<std::string> lockedTemplateId(const std::string& name, const NoteScope& scope, Database& db) {
  if (auto id = db.fetchValue<std::string>(
          "SELECT n.id FROM note n\nWHERE n.id = ? AND " + std::string(lockedTemplateCondition), {name})) {
    return id;
  }
  const NoteScope::Filter filter = scope.sqlFilter("n");
  StatementArguments arguments;
  for (const auto& argument : filter.arguments) arguments.emplace_back(argument);
  return NoteStore::noteId(name, std::string(lockedTemplateCondition) + " AND (" + filter.condition + ")", arguments,
                           db);
}

Note lookUpTemplate(const std::string& name, const NoteScope& scope, Database& db) {
  std::optional<std::string> id;
  if (const auto match = listedTemplate(name, scope, db)) {
    if (!match->second) throw outsideScope(match->first.id);
    id = match->first.id;
  } else {
    id = lockedTemplateId(name, scope, db);
    if (id && !includesNote(scope, *id, db)) throw outsideScope(*id);
  }
  const std::optional<Note> note = id ? NoteStore::fetchNote(db, *id) : std::nullopt;
  if (!note) throw AutomationError(ErrorCode::noteNotFound, "No template with title: " + name);
  if (note->isLocked) throw AutomationError(ErrorCode::noteLocked, "Note is locked: " + note->id);
  return *note;
}

WriteGuard creationGuard(const AutomationService& service, std::optional<std::string> referencedNoteId = std::nullopt) {
  if (!service.scope().isActive()) return nullptr;
  WriteScope writeScope;
  writeScope.creating = true;
  writeScope.referencedNoteId = std::move(referencedNoteId);
  writeScope.scope = service.scope();
  return [&service, writeScope](Database& db, WriteStage stage) { service.scopeGuard(db, stage, writeScope); };
}

// Thrown from inside the write transaction of an if-not-exists create whose
// title another writer took first; the insert rolls back.
struct TitleTaken {
  Note note;
};

// The active note with `title` in the scope, or none.
std::optional<Note> noteWithTitle(const AutomationService& service, const std::string& title, Database& db) {
  try {
    return resolveNote(NoteSelector::byTitle(title), service.scope(), db);
  } catch (const AutomationError& error) {
    if (error.code != ErrorCode::noteNotFound) throw;
  }
  return std::nullopt;
}

// With `title`, the guard first looks the title up inside the write
// transaction, so that of parallel creates with one title at most one inserts.
WriteGuard titleCheckingGuard(const AutomationService& service, WriteGuard guard,
                              const std::optional<std::string>& title) {
  if (!title) return guard;
  return [&service, inner = std::move(guard), title = *title](Database& db, WriteStage stage) {
    if (stage == WriteStage::begin) {
      if (std::optional<Note> existing = noteWithTitle(service, title, db)) throw TitleTaken{*existing};
    }
    if (inner) inner(db, stage);
  };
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

Note insert(AutomationService& service, const std::string& text, Date now, std::optional<CaptureSource> source,
            const std::optional<std::string>& uniqueTitle = std::nullopt) {
  try {
    return service.writer().create(text, now, source, titleCheckingGuard(service, creationGuard(service), uniqueTitle));
  } catch (const TitleTaken&) {
    throw;
  } catch (...) {
    throw AutomationService::fromWriteError(std::current_exception());
  }
}

TemplateContext templateContext(const AutomationService& service, Date now, const std::optional<std::string>& title) {
  const AutomationContext& context = service.context();
  TemplateContext templateContext;
  templateContext.now = now;
  templateContext.calendar = Calendar::inTimeZone(context.calendar).value_or(Calendar::utc());
  templateContext.locale = context.locale;
  templateContext.title = title;
  return templateContext;  // no clipboard: automation never reads it
}

// Step of createNote for a template: its expansion gets the requested tags
// (and the scope's tag when the scope needs one) and is stored in a write
// that also checks the template still lies in the scope.
Note insertFromTemplate(AutomationService& service, const Note& source, const std::optional<std::string>& title,
                        const std::vector<std::string>& tags, TagPosition position, Date now, bool uniqueTitle) {
  NoteWriter::TemplateCreation creation{source.text, templateContext(service, now, title), position, {}};
  std::vector<std::string> templateTags;
  if (!service.scope().onlyKeys.empty()) {
    templateTags = NoteParser::metadata(Templates::instantiate(creation.templateText, creation.context).text).tags;
  }
  creation.extraTags = service.scope().tagsForNewNote(templateTags, tags);
  try {
    return service.writer().createFromTemplate(creation,
                                               titleCheckingGuard(service, creationGuard(service, source.id),
                                                                  uniqueTitle ? title : std::optional<std::string>()));
  } catch (const TitleTaken&) {
    throw;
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
  text = replacedAll(replacedAll(replacedAll(std::move(text), "\r\n", " "), "\n", " "), "\r", " ");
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

namespace {
// Inserts the note createNote describes; with ifNotExists the insert checks the
// title again inside its write transaction (throws TitleTaken).
NoteRecord insertNewNote(AutomationService& service, const NewNote& request, const std::optional<std::string>& title,
                         const std::vector<std::string>& tags);
}  // namespace

NoteRecord createNote(AutomationService& service, const NewNote& request) {
  const std::optional<std::string> title = normalizedTitle(request.title);
  if (request.ifNotExists && !title) throw AutomationError(ErrorCode::usage, "--if-not-exists requires a title");
  if (request.templateName && !request.content.empty()) {
    throw AutomationError(ErrorCode::usage, "Provide content or a template, not both");
  }
  std::vector<std::string> tags;
  for (const auto& name : request.tags) tags.push_back(validatedTagName(name));

  if (request.ifNotExists) {
    if (auto existing = service.read([&](Database& db) { return noteWithTitle(service, *title, db); })) {
      return service.recordAfterWrite(*existing, false);
    }
  }
  try {
    return insertNewNote(service, request, title, tags);
  } catch (const TitleTaken& taken) {
    return service.recordAfterWrite(taken.note, false);
  }
}

namespace {

NoteRecord insertNewNote(AutomationService& service, const NewNote& request, const std::optional<std::string>& title,
                         const std::vector<std::string>& tags) {
  const TagPosition position = tagPositionOf(service);
  const Date now = service.context().now();
  if (request.templateName) {
    const Note source = templateNote(service, *request.templateName);
    const Note note = insertFromTemplate(service, source, title, tags, position, now, request.ifNotExists);
    if (request.afterCreate) request.afterCreate(note.id);
    return service.recordAfterWrite(note, true);
  }

  std::string text = TextNormalization::normalizeLineEndings(request.content);
  if (title) text = textWithTitle(*title, text);
  const std::vector<std::string> textTags = NoteParser::metadata(text).tags;
  const std::vector<std::string> tagsToAdd = service.scope().tagsForNewNote(textTags, tags);
  text = withTagLine(text, textTags, tagsToAdd, position);

  const Note note = insert(service, text, now, std::nullopt, request.ifNotExists ? title : std::nullopt);
  if (request.afterCreate) request.afterCreate(note.id);
  return service.recordAfterWrite(note, true);
}

}  // namespace

Note templateNote(AutomationService& service, const std::string& name) {
  return service.read([&](Database& db) { return lookUpTemplate(name, service.scope(), db); });
}

NoteRecord createFromText(AutomationService& service, const std::string& text) {
  requireText(text);
  std::string stored = text;
  if (!service.scope().onlyKeys.empty()) {
    const std::vector<std::string> textTags = NoteParser::metadata(text).tags;
    const std::vector<std::string> tagsToAdd = service.scope().tagsForNewNote(textTags, {});
    stored = withTagLine(text, textTags, tagsToAdd, tagPositionOf(service));
  }
  const Note note = insert(service, stored, service.context().now(), CaptureSource::mcp);
  return service.recordAfterWrite(note, true);
}

}  // namespace ravo
