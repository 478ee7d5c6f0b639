#pragma once
// The data steps of the schema migrations that derive rows from note texts.
// Each runs inside its migration's transaction on the given connection and
// throws any statement or parsing error, which fails the migration.
#include "RavoNotesCore/Database/Database.h"

namespace ravo::migration_steps {

// v2b: re-index every note (locked or not) from its text.
void reindexAllNotes(Database& db);
// v4: one search row per unlocked note: stored title, search body of the
// text, attachment names on one line.
void fillFirstSearchRows(Database& db);
// v5: every search row's title, body and attachment names in search form.
void rewriteSearchRowsInSearchForm(Database& db);
// v7: attachment rows from the attachment links of unlocked notes.
void fillFirstAttachmentRows(Database& db);
// v19: the note type of every note.
void fillNoteTypes(Database& db);
// v23: every search row's rowid set to its note's rowid; search rows without
// a note are dropped. Leaves the full-text indexes stale: the caller rebuilds
// them with the search-row triggers set aside.
void giveSearchRowsNoteRowIDs(Database& db);

}  // namespace ravo::migration_steps
