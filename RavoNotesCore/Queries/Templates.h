#pragma once
// Template notes as the read queries see them: the condition that makes a
// note a template (lists and counts embed it negated) and the list of
// templates offered to the user.
//
// A template is an unlocked note in the notes location that carries the tag
// "template" or a tag below it. Pure functions; list() reads the connection
// it is handed and passes database errors on.
#include <string>
#include <vector>

#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Database/SQLFragment.h"

namespace ravo {

struct TemplateInfo {
  std::string id;
  std::string title;
  // The display path of the most specific template tag written in the note;
  // "template" when none is found.
  std::string tagPath;
  Date modifiedAt{};
  friend bool operator==(const TemplateInfo&, const TemplateInfo&) = default;
};

namespace Templates {

inline constexpr const char* rootTag = "template";

// The parenthesised condition over the note table aliased `noteAlias` (a
// fixed identifier of the caller's statement, never user text), with its one
// argument, the root tag's key.
[[nodiscard]] SQLFragment predicate(const std::string& noteAlias);

// Every template, the most recently modified first, ties by id.
[[nodiscard]] std::vector<TemplateInfo> list(Database& db);

}  // namespace Templates
}  // namespace ravo
