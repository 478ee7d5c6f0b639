#pragma once
// What a note list shows: a fixed sidebar section, a note type or a tag
// subtree, and the SQL condition that selects it.
//
// A scope is a plain value. Two tag scopes are equal only when their paths are
// equal text, so "Work" and "work" are different values that select the same
// notes (their tag keys are equal). Hashing agrees with equality.
#include <cstddef>
#include <optional>
#include <string>

#include "RavoNotesCore/Database/Calendar.h"
#include "RavoNotesCore/Database/SQLFragment.h"
#include "RavoNotesCore/Database/SearchCompiler.h"
#include "RavoNotesCore/Text/NoteType.h"

namespace ravo {

// The pinned-flag expression of a scope and its WHERE condition, each with
// its arguments. Both read the note as `n` and its statistics as `s`.
using ScopeFilter = SearchCompiler::ScopeSQL;

class SidebarScope {
 public:
  // In declaration order.
  enum class Kind { notes, inbox, pinned, untagged, todo, today, locked, archive, trash, type, tag };

  static SidebarScope notes() { return SidebarScope(Kind::notes); }
  static SidebarScope inbox() { return SidebarScope(Kind::inbox); }
  static SidebarScope pinned() { return SidebarScope(Kind::pinned); }
  static SidebarScope untagged() { return SidebarScope(Kind::untagged); }
  static SidebarScope todo() { return SidebarScope(Kind::todo); }
  static SidebarScope today() { return SidebarScope(Kind::today); }
  static SidebarScope locked() { return SidebarScope(Kind::locked); }
  static SidebarScope archive() { return SidebarScope(Kind::archive); }
  static SidebarScope trash() { return SidebarScope(Kind::trash); }
  static SidebarScope type(NoteType type);
  static SidebarScope tag(std::string path);

  [[nodiscard]] Kind kind() const { return kind_; }
  // The payload of a type scope; none for the other kinds.
  [[nodiscard]] std::optional<NoteType> noteType() const { return noteType_; }
  // The path of a tag scope as given; empty for the other kinds.
  [[nodiscard]] const std::string& tagPath() const { return tagPath_; }

  // The scope's filter. `now` and `calendar` only matter to `today`, whose
  // window is the calendar day holding `now`, half open. Reads no database;
  // user text (a tag path) goes in as an argument only.
  [[nodiscard]] ScopeFilter sqlFilter(Date now, const Calendar& calendar) const;

  friend bool operator==(const SidebarScope&, const SidebarScope&) = default;

 private:
  explicit SidebarScope(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::optional<NoteType> noteType_;
  std::string tagPath_;
};

// The half-open calendar day [start, end) that holds `now`: end is one
// calendar day after start, or start + 86,400 s when the calendar cannot say.
struct DayWindow {
  WideDate start;
  WideDate end;
};
[[nodiscard]] DayWindow dayWindow(Date now, const Calendar& calendar);

}  // namespace ravo

template <>
struct std::hash<ravo::SidebarScope> {
  std::size_t operator()(const ravo::SidebarScope& scope) const noexcept;
};
