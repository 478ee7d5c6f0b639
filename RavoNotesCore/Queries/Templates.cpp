#include "RavoNotesCore/Queries/Templates.h"

namespace ravo::Templates {

SQLFragment predicate(const std::string& noteAlias) {
  const std::string& a = noteAlias;
  return SQLFragment("(" + a + ".location = 'notes' AND NOT " + a +
                         ".isLocked\n    AND EXISTS (SELECT 1 FROM note_tag tpl_nt WHERE tpl_nt.noteId = " + a +
                         ".id\n        AND tpl_nt.tagId = (SELECT id FROM tag WHERE pathKey = ?)))",
                     {rootTag});
}

std::vector<TemplateInfo> list(Database& db) {
  SQLFragment query(
      "SELECT n.id, n.title, n.modifiedAt,\n"
      "       (SELECT t.displayPath FROM note_tag nt JOIN tag t ON t.id = nt.tagId\n"
      "        WHERE nt.noteId = n.id AND nt.isDirect AND (t.pathKey = 'template' OR substr(t.pathKey, 1, 9) = "
      "'template/')\n"
      "        ORDER BY length(t.pathKey) DESC, t.pathKey ASC LIMIT 1) AS tagPath\n"
      "FROM note n\nWHERE ");
  query += predicate("n");
  query.append("\nORDER BY n.modifiedAt DESC, n.id");
  std::vector<TemplateInfo> templates;
  db.forEach(query.sql, query.arguments, [&](const Row& row) {
    templates.push_back({row.get<std::string>(0), row.get<std::string>(1),
                         row.get<std::optional<std::string>>(3).value_or(rootTag), row.get<Date>(2)});
  });
  return templates;
}

}  // namespace ravo::Templates
