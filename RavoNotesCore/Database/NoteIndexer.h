#pragma once
// The note indexer: re-derives, from a note's text, every row the library
// lists, filters and searches by (title columns, note type, tags, wiki links,
// headings, statistics, attachment rows and the full-text search row).
//
// Every operation runs inside the caller's write transaction on the given
// connection: it never opens a transaction, never posts a change notification
// and never touches files. Any SQLite error is thrown unchanged and the
// caller's write rolls everything back. Stateless; one parse per call.
#include <string>
#include <vector>

#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Text/NoteMetadata.h"

namespace ravo::NoteIndexer {

// The full re-derivation after a write of the note row. Returns the parsed
// metadata (also for a locked note). A locked note keeps its title, tags, pins
// and type, and loses its subtitle, headings, links, statistics and search
// row; its attachment rows keep nothing derived from the files. Throws
// StoreError::noteNotFound when the note row is missing (for an unlocked
// note, before any row is written).
NoteMetadata index(const std::string& noteID, const std::string& text, Database& db);

// The unlocked part: title columns, tags, links, headings, statistics, pin
// clean-up and the sweep of unused, unpinned tags.
void writeDerivedRows(const NoteMetadata& metadata, const std::string& noteID, Database& db);

// The tag rows and the note type from a list of tag paths, nothing else.
void writeTagsAndType(const std::vector<std::string>& tagPaths, const std::string& noteID, Database& db);

// Recomputes only the ocrText of the note's search row from the attachments
// its text links; a note without a search row is left alone.
void refreshOCRText(const std::string& noteID, const std::string& text, Database& db);

// ---- The steps, for callers that need one of them. ----
void writeTags(const std::vector<std::string>& tagPaths, const std::string& noteID, Database& db);
void writeWikiLinks(const std::vector<WikiLinkRef>& links, const std::string& noteID, Database& db);
void writeHeadings(const std::vector<HeadingRef>& headings, const std::string& noteID, Database& db);
void writeStats(const NoteMetadata& metadata, const std::string& noteID, Database& db);
void syncAttachments(const NoteMetadata& metadata, const std::string& noteID, bool isLocked, Database& db);
void writeSearchContent(const NoteMetadata& metadata, const std::string& text, const std::string& noteID, bool isLocked,
                        Database& db);
// The folded recognised text of the named attachments, joined by line feeds.
[[nodiscard]] std::string ocrSearchText(const std::string& noteID, const std::vector<std::string>& filenames,
                                        Database& db);

// The attachment file-name key: NFC, then lower-cased.
[[nodiscard]] std::string filenameKey(const std::string& filename);

}  // namespace ravo::NoteIndexer
