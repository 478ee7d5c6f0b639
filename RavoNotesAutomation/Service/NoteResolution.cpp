#include "RavoNotesAutomation/Service/NoteResolution.h"

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Service/InputLimits.h"
#include "RavoNotesAutomation/Service/LibraryErrors.h"
#include "RavoNotesAutomation/Service/TagNaming.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {
namespace {

constexpr std::string_view bearSource = "bear";

StatementArguments values(const std::vector<std::string>& texts) {
  StatementArguments arguments;
  for (const auto& text : texts) arguments.emplace_back(text);
  return arguments;
}

std::optional<Note> firstNote(Database& db, std::string_view sql, const StatementArguments& arguments) {
  auto row = db.fetchOne(sql, arguments);
  if (!row) return std::nullopt;
  return Note::fromRow(*row);
}

std::optional<Note> noteById(std::string_view id, Database& db) {
  const std::string key(id);
  if (auto note = firstNote(db, "SELECT n.* FROM note n WHERE n.id = ? AND n.deletedAt IS NULL", {key})) return note;
  if (auto note = firstNote(db,
                            "SELECT n.* FROM note n JOIN external_ref r ON r.noteId = n.id\n"
                            "WHERE r.source = ? AND r.externalId = ? AND n.deletedAt IS NULL ORDER BY n.id LIMIT 1",
                            {std::string(bearSource), key}))
    return note;
  if (auto note = firstNote(db,
                            "SELECT n.* FROM note n WHERE lower(n.id) = lower(?) AND n.deletedAt IS NULL "
                            "ORDER BY n.id LIMIT 1",
                            {key}))
    return note;
  return firstNote(
      db,
      "SELECT n.* FROM note n JOIN external_ref r ON r.noteId = n.id\n"
      "WHERE r.source = ? AND lower(r.externalId) = lower(?) AND n.deletedAt IS NULL ORDER BY n.id LIMIT 1",
      {std::string(bearSource), key});
}

std::optional<std::string> noteIdForTitle(std::string_view title, const NoteScope::Filter& filter, Database& db) {
  return NoteStore::noteId(title, filter.condition, values(filter.arguments), db);
}

Note resolveUnmapped(const NoteSelector& selector, const NoteScope& scope, Database& db) {
  if (selector.kind == NoteSelector::Kind::title) {
    const auto id = noteIdForTitle(selector.text, scope.sqlFilter("n"), db);
    std::optional<Note> note;
    if (id) note = firstNote(db, "SELECT n.* FROM note n WHERE n.id = ?", {*id});
    if (!note) {
      throw AutomationError(ErrorCode::noteNotFound, "No active note has the title " +
                                                         InputLimits::echoed(selector.text) +
                                                         ". Trashed and archived notes can only be named by ID.");
    }
    return *note;
  }
  // A text that can be no id is not looked up: the case-blind look-ups would
  // lower-case it once for every note.
  auto note = InputLimits::couldBeNoteId(selector.text) ? noteById(selector.text, db) : std::nullopt;
  if (!note) throw AutomationError(ErrorCode::noteNotFound, "Note not found: " + InputLimits::echoed(selector.text));
  if (!includesNote(scope, note->id, db)) {
    throw AutomationError(ErrorCode::outOfScope, "Note is outside this server's scope: " + note->id);
  }
  return *note;
}

}  // namespace

Note resolveNote(const NoteSelector& selector, const NoteScope& scope, Database& db) {
  try {
    return resolveUnmapped(selector, scope, db);
  } catch (...) {
    throw fromReadError(std::current_exception());
  }
}

void ensureWritable(const Note& note) {
  if (note.isLocked) throw AutomationError(ErrorCode::noteLocked, "Note is locked: " + note.id);
  if (note.isReadOnly) throw AutomationError(ErrorCode::readOnly, "Note is read-only: " + note.id);
}

bool includesNote(const NoteScope& scope, std::string_view noteId, Database& db) {
  if (!scope.isActive()) return true;
  const auto filter = scope.sqlFilter("n");
  StatementArguments arguments{std::string(noteId)};
  for (const auto& argument : filter.arguments) arguments.emplace_back(argument);
  return db
      .fetchValue<bool>("SELECT EXISTS (SELECT 1 FROM note n WHERE n.id = ? AND (" + filter.condition + "))", arguments)
      .value_or(false);
}

std::vector<std::string> unknownTagNames(const std::vector<std::string>& names, const std::vector<std::string>& keys,
                                         Database& db) {
  if (keys.empty()) return {};
  std::string placeholders;
  for (std::size_t i = 0; i < keys.size(); ++i) placeholders += i == 0 ? "?" : ", ?";
  const auto found =
      db.fetchValues<std::string>("SELECT pathKey FROM tag WHERE pathKey IN (" + placeholders + ")", values(keys));
  std::vector<std::string> unknown;
  for (std::size_t i = 0; i < keys.size() && i < names.size(); ++i) {
    if (std::find(found.begin(), found.end(), keys[i]) == found.end()) unknown.push_back(names[i]);
  }
  return unknown;
}

void checkTagUsedOnlyInScope(const NoteScope& scope, std::string_view key, std::string_view displayPath, Database& db) {
  if (!scope.isActive()) return;
  const std::string prefix = std::string(key) + "/";
  const auto filter = scope.sqlFilter("n");
  StatementArguments arguments{static_cast<std::int64_t>(unicode::scalarCount(prefix)), prefix};
  for (const auto& argument : filter.arguments) arguments.emplace_back(argument);
  const bool usedOutside = db.fetchValue<bool>(
                                 "SELECT EXISTS (SELECT 1 FROM tag t WHERE substr(t.pathKey, 1, ?) = ?\n"
                                 "    AND NOT EXISTS (SELECT 1 FROM note_tag hnt JOIN note n ON n.id = hnt.noteId\n"
                                 "        WHERE hnt.tagId = t.id AND (" +
                                     filter.condition + ")))",
                                 arguments)
                               .value_or(false);
  if (usedOutside) {
    throw AutomationError(ErrorCode::outOfScope, "The tag " + service_detail::tokenOrFallback(displayPath) +
                                                     " is used by notes outside this server's scope");
  }
}

}  // namespace ravo
