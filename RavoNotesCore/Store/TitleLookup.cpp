// Naming a note by its title: only active notes answer; the caller's filter
// is fixed SQL of its own, and the user's text only ever travels as an argument.
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {

std::optional<std::string> NoteStore::noteId(std::string_view title, std::string_view filter,
                                             const StatementArguments& arguments, Database& db) {
  std::vector<std::string> keys = TitleKey::lookupKeys(title);
  if (keys.empty()) return std::nullopt;
  std::string sql = "SELECT n.id FROM note n\nWHERE n.titleKey IN (";
  StatementArguments bound;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    sql += i ? ", ?" : "?";
    bound.emplace_back(keys[i]);
  }
  sql += ") AND n.location = 'notes' AND n.deletedAt IS NULL AND (";
  sql += filter;
  sql += ")\nORDER BY n.modifiedAt DESC, n.id LIMIT 1";
  bound.insert(bound.end(), arguments.begin(), arguments.end());
  return db.fetchValue<std::string>(sql, bound);
}

}  // namespace ravo
