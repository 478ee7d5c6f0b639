#include <gtest/gtest.h>

#include "QueriesTestSupport.h"
#include "RavoNotesCore/Queries/Templates.h"

namespace ravo {
namespace {

using testing::hoursAgo;

TEST(TemplatesTest, ListsUnlockedTemplatesInNotesNewestFirstWithTheirMostSpecificTag) {
  testing::QueryLibrary library;
  Date same = hoursAgo(2);
  library.addAll({
      {.id = "b", .text = "Weekly\n#template/meeting/weekly", .modifiedAt = same},
      {.id = "a", .text = "Plain\n#Template #template/x", .modifiedAt = same},
      {.id = "c", .text = "Newest\n#TEMPLATE", .modifiedAt = hoursAgo(1)},
      {.id = "l", .text = "Locked\n#template", .locked = true},
      {.id = "r", .text = "Archived\n#template", .location = "archive"},
      {.id = "t", .text = "Trashed\n#template", .location = "trash"},
      {.id = "n", .text = "Not one\n#templates #t\u00ebmplate"},
  });
  auto templates = library.read([](Database& db) { return Templates::list(db); });
  ASSERT_EQ(templates.size(), 3u);
  EXPECT_EQ(templates[0], (TemplateInfo{"c", "Newest", "template", hoursAgo(1)}));
  EXPECT_EQ(templates[1], (TemplateInfo{"a", "Plain", "template/x", same}));
  EXPECT_EQ(templates[2], (TemplateInfo{"b", "Weekly", "template/meeting/weekly", same}));

  auto predicate = Templates::predicate("n");
  EXPECT_EQ(predicate.arguments, StatementArguments{"template"});
  EXPECT_EQ(
      predicate.sql,
      "(n.location = 'notes' AND NOT n.isLocked\n    AND EXISTS (SELECT 1 FROM note_tag tpl_nt WHERE tpl_nt.noteId = "
      "n.id\n        AND tpl_nt.tagId = (SELECT id FROM tag WHERE pathKey = ?)))");
}

}  // namespace
}  // namespace ravo
