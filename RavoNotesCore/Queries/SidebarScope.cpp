#include "RavoNotesCore/Queries/SidebarScope.h"

#include <chrono>
#include <functional>

#include "RavoNotesCore/Queries/LibraryQueries.h"
#include "RavoNotesCore/Queries/Templates.h"

namespace ravo {

namespace {

const char* const pinnedGlobal = "n.isPinnedGlobal";

// "NOT " followed by the template clause: keeps templates out.
SQLFragment notTemplate() {
  return SQLFragment("NOT ") + Templates::predicate("n");
}

ScopeFilter plain(const char* predicate) {
  return {SQLFragment(pinnedGlobal), SQLFragment(predicate)};
}

ScopeFilter withoutTemplates(SQLFragment predicate) {
  return {SQLFragment(pinnedGlobal), std::move(predicate) + notTemplate()};
}

}  // namespace

SidebarScope SidebarScope::type(NoteType type) {
  SidebarScope scope(Kind::type);
  scope.noteType_ = type;
  return scope;
}

SidebarScope SidebarScope::tag(std::string path) {
  SidebarScope scope(Kind::tag);
  scope.tagPath_ = std::move(path);
  return scope;
}

DayWindow dayWindow(Date now, const Calendar& calendar) {
  WideDate moment = wideDate(now);
  WideDate start = calendar.startOfDay(moment).value_or(moment);
  std::optional<WideDate> end = calendar.adding(start, Calendar::Unit::day, 1);
  return {start, end.value_or(start + std::chrono::seconds(86'400))};
}

ScopeFilter SidebarScope::sqlFilter(Date now, const Calendar& calendar) const {
  switch (kind_) {
    case Kind::notes:
      return plain("n.location = 'notes'");
    case Kind::inbox:
      return withoutTemplates("n.location = 'notes' AND n.noteType IS NULL AND NOT n.isLocked AND ");
    case Kind::pinned:
      return {SQLFragment("1"), SQLFragment("n.location = 'notes' AND (n.isPinnedGlobal\n"
                                            "    OR EXISTS (SELECT 1 FROM note_pin p WHERE p.noteId = n.id))")};
    case Kind::untagged:
      return plain(
          "n.location = 'notes' AND NOT EXISTS (SELECT 1 FROM note_tag t JOIN tag g ON g.id = t.tagId\n"
          "    WHERE t.noteId = n.id AND NOT (t.isDirect AND g.pathKey IN ('idea', 'log', 'ref')))");
    case Kind::todo:
      return withoutTemplates("n.location = 'notes' AND COALESCE(s.openTodos, 0) > 0 AND ");
    case Kind::today: {
      DayWindow window = dayWindow(now, calendar);
      return withoutTemplates(SQLFragment("n.location = 'notes' AND n.modifiedAt >= ? AND n.modifiedAt < ? AND ",
                                          {window.start, window.end}));
    }
    case Kind::locked:
      return plain("n.location = 'notes' AND n.isLocked");
    case Kind::archive:
      return plain("n.location = 'archive'");
    case Kind::trash:
      return plain("n.location = 'trash'");
    case Kind::type:
      return withoutTemplates(SQLFragment("n.location = 'notes' AND n.noteType = ? AND ",
                                          {std::string(NoteTypes::rawValue(noteType_.value_or(NoteType::idea)))}));
    case Kind::tag: {
      std::string key = LibraryQueries::tagKey(tagPath_);
      return {SQLFragment("EXISTS (SELECT 1 FROM note_pin p WHERE p.noteId = n.id\n"
                          "    AND p.tagId = (SELECT id FROM tag WHERE pathKey = ?))",
                          {key}),
              SQLFragment("n.location = 'notes' AND EXISTS (SELECT 1 FROM note_tag t WHERE t.noteId = n.id\n"
                          "    AND t.tagId = (SELECT id FROM tag WHERE pathKey = ?))",
                          {key})};
    }
  }
  return plain("0");
}

}  // namespace ravo

std::size_t std::hash<ravo::SidebarScope>::operator()(const ravo::SidebarScope& scope) const noexcept {
  std::size_t seed = std::hash<int>{}(static_cast<int>(scope.kind()));
  if (scope.noteType()) seed = seed * 31 + std::hash<int>{}(static_cast<int>(*scope.noteType()));
  if (scope.kind() == ravo::SidebarScope::Kind::tag) seed = seed * 31 + std::hash<std::string>{}(scope.tagPath());
  return seed;
}
