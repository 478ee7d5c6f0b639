#pragma once
// The search compiler: a parsed query (SearchExpr) to SQL over the library.
//
// filter() gives a SearchFilter that list queries embed; compile() gives a
// whole note-list query. User text reaches SQLite only as bound arguments, and
// every full-text match text is one quoted FTS5 string with inner quotes
// doubled, so no query can change the statement or the match syntax.
// Compiling never fails and never reads the database. Stateless, thread-safe.
//
// Searchable text lives, folded (SearchText::fold), in note_search_content
// (alias c) with two FTS5 indexes: note_fts (words, prefix indexes 2 and 3)
// and note_fts_trigram (substrings of three or more scalars). Counters and
// flags come from note_stats (alias s); the note is alias n.
#include <cstdint>
#include <optional>
#include <string>

#include "RavoNotesCore/Database/Calendar.h"
#include "RavoNotesCore/Database/DatabaseValue.h"
#include "RavoNotesCore/Database/SQLFragment.h"
#include "RavoNotesCore/Model/SettingValues.h"
#include "RavoNotesCore/Search/SearchExpr.h"
#include "RavoNotesCore/Search/SearchHighlight.h"

namespace ravo {

struct SearchFilter {
  // Always "LEFT JOIN note_stats s ON s.noteId = n.id\nLEFT JOIN note_search_content c ON c.noteId = n.id".
  std::string joins;
  // A condition over n, s, c and the full-text tables, to be joined with AND.
  std::string predicate;
  // The values of the predicate's placeholders, in order.
  StatementArguments arguments;

  friend bool operator==(const SearchFilter&, const SearchFilter&) = default;
};

namespace SearchCompiler {

inline constexpr const char* filterJoins =
    "LEFT JOIN note_stats s ON s.noteId = n.id\nLEFT JOIN note_search_content c ON c.noteId = n.id";

// Which searchable columns terms and phrases look in.
enum class TextColumns { all, title, ocr };

struct Context {
  TextColumns columns = TextColumns::all;
  Date now{};
  Calendar calendar = Calendar::utc();
  StatementArguments arguments;  // appended in the order placeholders are written
};

// "@title" anywhere outside a negation searches titles only, else "@ocr"
// searches recognised text only; both keywords are then removed.
[[nodiscard]] SearchFilter filter(const SearchExpr& expr, Date now, const Calendar& calendar);

// One expression's condition; its arguments are appended to the context.
[[nodiscard]] std::string predicate(const SearchExpr& expr, Context& context);

// What the list query needs of the sidebar scope and the workspace: the
// pinned-flag expression and the scope's condition over n (and s), each with
// its arguments; and the workspace's condition over n, when there is one.
struct ScopeSQL {
  SQLFragment pinned;
  SQLFragment predicate;
};

struct CompiledQuery {
  std::string sql;
  StatementArguments arguments;
};

// The whole note-list query. Its rows have the columns id, title, subtitle,
// modifiedAt, createdAt, isLocked, isReadOnly, hasAttachments, firstImage,
// isPinned, captureSource, noteType; pinned notes first, then the sort, then
// n.id. With a limit, "LIMIT ? OFFSET ?" binds the limit and max(offset, 0).
[[nodiscard]] CompiledQuery compile(const SearchExpr& expr, const ScopeSQL& scope, NoteSort sort,
                                    const std::optional<SQLFragment>& workspacePredicate, Date now,
                                    const Calendar& calendar, std::optional<std::int64_t> limit = std::nullopt,
                                    std::int64_t offset = 0);

// The ORDER BY clause of a sort (without "ORDER BY").
[[nodiscard]] std::string sortClause(NoteSort sort);

// The parts every note-list statement shares, so that lists and searches are
// built one way: the SELECT of the list-row columns with the scope's pinned
// expression, up to and including "FROM note n"; and the trailing order
// (pinned first, then the sort, then n.id), beginning with a line feed.
[[nodiscard]] SQLFragment listSelect(const SQLFragment& pinned);
[[nodiscard]] std::string listOrder(NoteSort sort);

}  // namespace SearchCompiler
}  // namespace ravo
