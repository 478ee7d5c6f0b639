#include "RavoNotesCore/Database/SearchCompiler.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "RavoNotesCore/Search/SearchText.h"
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo::SearchCompiler {

namespace {

bool isAlphabetic(char32_t c) {
  return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC);
}
bool hasNumericType(char32_t c) {
  return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}
bool isNonspacingMark(char32_t c) {
  return u_charType(UChar32(c)) == U_NON_SPACING_MARK;
}

// Hangul, CJK and half-width katakana: scripts the word tokenizer cannot split.
bool isUnsegmentedScript(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) ||
         (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF66 && c <= 0xFF9F) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

const char* columnFilter(TextColumns columns) {
  switch (columns) {
    case TextColumns::all:
      return "";
    case TextColumns::title:
      return "title : ";
    case TextColumns::ocr:
      return "ocrText : ";
  }
  return "";
}

std::vector<const char*> shortTermColumns(TextColumns columns) {
  switch (columns) {
    case TextColumns::all:
      return {"c.title", "c.body", "c.attachmentNames", "c.ocrText"};
    case TextColumns::title:
      return {"c.title"};
    case TextColumns::ocr:
      return {"c.ocrText"};
  }
  return {};
}

// Whether the note's search row matches the full-text index `table`. A
// search row has its note's rowid, so the hits are note rows SQLite looks up
// directly instead of testing every note's row. Never NULL: a note without a
// search row (a locked note) or, as the old schema allows, without an id,
// does not match.
std::string fullTextSQL(const char* table) {
  return std::string("(n.id IS NOT NULL AND n.rowid IN (SELECT rowid FROM ") + table + " WHERE " + table + " MATCH ?))";
}

// The text as one FTS5 string: quoted, inner quotes doubled, behind the column filter.
std::string matchText(TextColumns columns, const std::string& folded) {
  std::string text = columnFilter(columns);
  text += '"';
  for (char c : folded) {
    if (c == '"') text += '"';
    text += c;
  }
  text += '"';
  return text;
}

std::string termSQL(const std::string& folded, Context& context) {
  if (folded.empty()) return "1";
  if (unicode::scalarCount(folded) <= 2) {
    std::string joined;
    for (const char* column : shortTermColumns(context.columns)) {
      if (!joined.empty()) joined += " OR ";
      joined += std::string("instr(") + column + ", ?) > 0";
      context.arguments.emplace_back(folded);
    }
    return "COALESCE(" + joined + ", 0)";
  }
  context.arguments.emplace_back(matchText(context.columns, folded));
  return fullTextSQL("note_fts_trigram");
}

std::string phraseSQL(const std::string& folded, Context& context) {
  auto scalars = unicode::scalars(folded);
  bool whitespace = std::any_of(scalars.begin(), scalars.end(), isWhitespaceScalar);
  bool wordy =
      std::any_of(scalars.begin(), scalars.end(), [](char32_t c) { return isAlphabetic(c) || hasNumericType(c); });
  bool unsegmented = std::any_of(scalars.begin(), scalars.end(), isUnsegmentedScript);
  if (whitespace || !wordy || unsegmented) return termSQL(folded, context);

  context.arguments.emplace_back(matchText(context.columns, folded));
  std::string words = fullTextSQL("note_fts");
  bool punctuation = std::any_of(scalars.begin(), scalars.end(), [](char32_t c) {
    return !isAlphabetic(c) && !hasNumericType(c) && !isNonspacingMark(c);
  });
  if (!punctuation) return words;
  // The word tokenizer drops punctuation, so the text must also occur as written.
  return "(" + words + " AND " + termSQL(folded, context) + ")";
}

std::string tagSQL(const std::string& path, TagMode mode, Context& context) {
  std::string key = CanonicalKey::make(path);
  switch (mode) {
    case TagMode::withDescendants:
      context.arguments.emplace_back(key);
      return "n.id IN (SELECT nt.noteId FROM note_tag nt JOIN tag t ON t.id = nt.tagId WHERE t.pathKey = ?)";
    case TagMode::exact: {
      std::string prefix = key + "/";
      context.arguments.emplace_back(key);
      context.arguments.emplace_back(std::int64_t(unicode::scalarCount(prefix)));
      context.arguments.emplace_back(prefix);
      return "n.id IN (SELECT nt.noteId FROM note_tag nt JOIN tag t ON t.id = nt.tagId\n"
             "    WHERE t.pathKey = ? AND nt.isDirect AND NOT EXISTS (\n"
             "        SELECT 1 FROM note_tag nt2 JOIN tag t2 ON t2.id = nt2.tagId\n"
             "        WHERE nt2.noteId = nt.noteId AND substr(t2.pathKey, 1, ?) = ?))";
    }
    case TagMode::subtagsOnly: {
      std::string suffix = "/" + key;
      auto length = std::int64_t(unicode::scalarCount(suffix));
      context.arguments.emplace_back(length);
      context.arguments.emplace_back(length);
      context.arguments.emplace_back(suffix);
      return "n.id IN (SELECT nt.noteId FROM note_tag nt JOIN tag t ON t.id = nt.tagId\n"
             "    WHERE length(t.pathKey) > ? AND substr(t.pathKey, -?) = ?)";
    }
  }
  return "0";
}

WideDate dayStart(const Context& context, std::int64_t days) {
  int clamped = int(std::clamp<std::int64_t>(days, -SpecialSearch::maxDayCount - 1, SpecialSearch::maxDayCount + 1));
  if (auto date = context.calendar.startOfDay(wideDate(context.now), clamped)) return *date;
  return days < 0 ? distantPast() : distantFuture();
}

std::string dayRange(const char* column, Context& context, std::int64_t from, std::int64_t to) {
  context.arguments.emplace_back(dayStart(context, from));
  context.arguments.emplace_back(dayStart(context, to));
  return std::string("(") + column + " >= ? AND " + column + " < ?)";
}

std::string dateFilterSQL(const DateFilter& filter, const std::string& column, Context& context) {
  // The context's calendar is Gregorian already; only its zone matters here.
  const Calendar& calendar = context.calendar;
  WideDate start =
      calendar.startOf(filter.year, filter.month.value_or(1), filter.day.value_or(1)).value_or(distantPast());
  Calendar::Unit period = filter.day     ? Calendar::Unit::day
                          : filter.month ? Calendar::Unit::month
                                         : Calendar::Unit::year;
  std::optional<WideDate> end = calendar.adding(start, period, 1);
  if (end) {
    auto year = calendar.year(*end);
    if (!year || *year > 9999) end.reset();
  }
  switch (filter.comparison) {
    case DateComparison::on:
      context.arguments.emplace_back(start);
      if (!end) return column + " >= ?";
      context.arguments.emplace_back(*end);
      return "(" + column + " >= ? AND " + column + " < ?)";
    case DateComparison::before:
      context.arguments.emplace_back(start);
      return column + " < ?";
    case DateComparison::after:
      if (!end) return "0";
      context.arguments.emplace_back(*end);
      return column + " >= ?";
  }
  return "0";
}

std::string specialSQL(const SpecialSearch& special, Context& context) {
  using Kind = SpecialSearch::Kind;
  switch (special.kind()) {
    case Kind::lastDays:
      context.arguments.emplace_back(dayStart(context, -special.dayCount()));
      return "n.modifiedAt >= ?";
    case Kind::createdDays:
      context.arguments.emplace_back(dayStart(context, -special.dayCount()));
      return "n.createdAt >= ?";
    case Kind::modified:
      return dateFilterSQL(special.dateFilter(), "n.modifiedAt", context);
    case Kind::created:
      return dateFilterSQL(special.dateFilter(), "n.createdAt", context);
    case Kind::tagged:
      return "n.id IN (SELECT noteId FROM note_tag)";
    case Kind::untagged:
      return "NOT EXISTS (SELECT 1 FROM note_tag t JOIN tag g ON g.id = t.tagId\n"
             "    WHERE t.noteId = n.id AND NOT (t.isDirect AND g.pathKey IN ('idea', 'log', 'ref')))";
    case Kind::today:
      return dayRange("n.modifiedAt", context, 0, 1);
    case Kind::yesterday:
      return dayRange("n.modifiedAt", context, -1, 0);
    case Kind::createdToday:
      return dayRange("n.createdAt", context, 0, 1);
    case Kind::images:
      return "COALESCE(s.hasImages, 0)";
    case Kind::files:
      return "COALESCE(s.hasFiles, 0)";
    case Kind::attachments:
      return "COALESCE(s.hasImages OR s.hasFiles, 0)";
    case Kind::task:
      return "COALESCE(s.openTodos + s.doneTodos > 0, 0)";
    case Kind::todo:
      return "COALESCE(s.openTodos > 0, 0)";
    case Kind::done:
      return "COALESCE(s.doneTodos > 0 AND s.openTodos = 0, 0)";
    case Kind::code:
      return "COALESCE(s.hasCode, 0)";
    case Kind::title:
    case Kind::ocr:
      return "1";
    case Kind::locked:
      return "n.isLocked";
    case Kind::pinned:
      return "n.isPinnedGlobal";
    case Kind::readOnly:
      return "n.isReadOnly";
    case Kind::empty:
      return "(COALESCE(s.isEmpty, 0) AND NOT n.isLocked)";
    case Kind::untitled:
      return "(n.title = '' AND NOT n.isLocked)";
    case Kind::wikiLinks:
      return "n.id IN (SELECT sourceNoteId FROM wiki_link)";
    case Kind::backlinks:
      return "(n.titleKey != '' AND EXISTS (SELECT 1 FROM wiki_link w JOIN note src ON src.id = w.sourceNoteId\n"
             "    WHERE w.targetKey = n.titleKey AND src.id != n.id AND src.location != 'trash'))";
  }
  return "0";
}

bool isSpecial(const SearchExpr& expr, SpecialSearch::Kind kind) {
  return expr.kind == SearchExpr::Kind::special && expr.special.kind() == kind;
}

// Looks through and/or at any depth, never into a negation.
bool containsSpecial(const SearchExpr& expr, SpecialSearch::Kind kind) {
  if (isSpecial(expr, kind)) return true;
  if (expr.kind == SearchExpr::Kind::and_ || expr.kind == SearchExpr::Kind::or_) {
    return std::any_of(expr.children.begin(), expr.children.end(),
                       [&](const SearchExpr& child) { return containsSpecial(child, kind); });
  }
  return false;
}

// The expression without @title and @ocr; nothing when it is removed whole.
std::optional<SearchExpr> withoutColumnSpecials(const SearchExpr& expr) {
  if (isSpecial(expr, SpecialSearch::Kind::title) || isSpecial(expr, SpecialSearch::Kind::ocr)) return std::nullopt;
  switch (expr.kind) {
    case SearchExpr::Kind::not_: {
      auto operand = withoutColumnSpecials(expr.operand());
      if (!operand) return std::nullopt;
      return SearchExpr::not_(std::move(*operand));
    }
    case SearchExpr::Kind::and_:
    case SearchExpr::Kind::or_: {
      std::vector<SearchExpr> members;
      for (const auto& child : expr.children) {
        if (auto kept = withoutColumnSpecials(child)) members.push_back(std::move(*kept));
      }
      return expr.kind == SearchExpr::Kind::and_ ? SearchExpr::and_(std::move(members))
                                                 : SearchExpr::or_(std::move(members));
    }
    default:
      return expr;
  }
}

}  // namespace

std::string predicate(const SearchExpr& expr, Context& context) {
  switch (expr.kind) {
    case SearchExpr::Kind::term:
      return termSQL(SearchText::fold(expr.text), context);
    case SearchExpr::Kind::phrase:
      return phraseSQL(SearchText::fold(expr.text), context);
    case SearchExpr::Kind::tag:
      return tagSQL(expr.text, expr.mode, context);
    case SearchExpr::Kind::special:
      return specialSQL(expr.special, context);
    case SearchExpr::Kind::not_:
      return "NOT " + predicate(expr.operand(), context);
    case SearchExpr::Kind::and_:
    case SearchExpr::Kind::or_: {
      bool isAnd = expr.kind == SearchExpr::Kind::and_;
      if (expr.children.empty()) return isAnd ? "1" : "0";
      std::string joined;
      for (const auto& child : expr.children) {
        if (!joined.empty()) joined += isAnd ? " AND " : " OR ";
        joined += predicate(child, context);
      }
      return "(" + joined + ")";
    }
  }
  return "0";
}

SearchFilter filter(const SearchExpr& expr, Date now, const Calendar& calendar) {
  Context context;
  context.columns = containsSpecial(expr, SpecialSearch::Kind::title) ? TextColumns::title
                    : containsSpecial(expr, SpecialSearch::Kind::ocr) ? TextColumns::ocr
                                                                      : TextColumns::all;
  context.now = now;
  context.calendar = calendar;
  SearchExpr remaining = withoutColumnSpecials(expr).value_or(SearchExpr::and_({}));
  SearchFilter result;
  result.joins = filterJoins;
  result.predicate = predicate(remaining, context);
  result.arguments = std::move(context.arguments);
  return result;
}

std::string sortClause(NoteSort sort) {
  switch (sort) {
    case NoteSort::modifiedDescending:
      return "n.modifiedAt DESC";
    case NoteSort::modifiedAscending:
      return "n.modifiedAt ASC";
    case NoteSort::createdDescending:
      return "n.createdAt DESC";
    case NoteSort::createdAscending:
      return "n.createdAt ASC";
    case NoteSort::titleAscending:
      return "n.titleKey ASC, n.modifiedAt DESC";
    case NoteSort::titleDescending:
      return "n.titleKey DESC, n.modifiedAt DESC";
  }
  return "n.modifiedAt DESC";
}

SQLFragment listSelect(const SQLFragment& pinned) {
  SQLFragment query(
      "SELECT n.id, n.title, n.subtitle, n.modifiedAt, n.createdAt, n.isLocked, n.isReadOnly,\n"
      "       COALESCE(s.hasImages OR s.hasFiles, 0) AS hasAttachments, s.firstImage,\n"
      "       (");
  query += pinned;
  query.append(") AS isPinned, n.captureSource, n.noteType\nFROM note n");
  return query;
}

std::string listOrder(NoteSort sort) {
  return "\nORDER BY isPinned DESC, " + sortClause(sort) + ", n.id";
}

CompiledQuery compile(const SearchExpr& expr, const ScopeSQL& scope, NoteSort sort,
                      const std::optional<SQLFragment>& workspacePredicate, Date now, const Calendar& calendar,
                      std::optional<std::int64_t> limit, std::int64_t offset) {
  SearchFilter searchFilter = filter(expr, now, calendar);
  SQLFragment scopePredicate = scope.predicate;
  if (workspacePredicate) scopePredicate = scopePredicate.parenthesized() + SQLFragment(" AND ") + *workspacePredicate;

  SQLFragment query = listSelect(scope.pinned);
  query.append("\n");
  query.append(searchFilter.joins);
  query.append("\nWHERE (");
  query += scopePredicate;
  query.append(") AND ");
  query += SQLFragment(searchFilter.predicate, searchFilter.arguments);
  query.append(listOrder(sort));
  if (limit) {
    query.append("\nLIMIT ? OFFSET ?");
    query.arguments.emplace_back(*limit);
    query.arguments.emplace_back(std::max<std::int64_t>(offset, 0));
  }
  return {std::move(query.sql), std::move(query.arguments)};
}

}  // namespace ravo::SearchCompiler
