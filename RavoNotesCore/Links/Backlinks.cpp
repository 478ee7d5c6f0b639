#include "RavoNotesCore/Links/Backlinks.h"

#include <algorithm>
#include <map>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Calendar.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabaseError.h"
#include "RavoNotesCore/Database/DatabasePool.h"
#include "RavoNotesCore/Database/SearchCompiler.h"
#include "RavoNotesCore/Library/WikiLinkResolver.h"
#include "RavoNotesCore/Matching/MentionText.h"
#include "RavoNotesCore/Search/Characters.h"
#include "RavoNotesCore/Search/FoldedText.h"
#include "RavoNotesCore/Search/SearchExpr.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TextHelpers.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {
namespace {

constexpr int kPageSize = 250;

// Case folding and canonical decomposition, as the case-insensitive search
// compares characters.
std::string caseInsensitiveForm(std::string_view text) {
  return unicode::nfd(unicode::foldCase(text));
}

// A word scalar that needs a boundary: ideographs and kana are words of their own.
bool needsBoundary(char32_t scalar) {
  return isMentionWordScalar(scalar) && !isCJKScalar(scalar);
}

// One line folded character by character, with the scalar offset where each
// character starts, so that a folded hit maps back to the line's scalars.
struct FoldedLine {
  search_internal::FoldedText folded;
  std::vector<int> characterScalarStarts;  // one more entry for the end
};

FoldedLine foldLine(const std::u32string& scalars) {
  FoldedLine line;
  std::string text = unicode::fromScalars(scalars);
  line.folded = search_internal::foldByCharacter(text, caseInsensitiveForm);
  // The same segmentation as the fold, so character indexes agree.
  search_internal::Characters characters(text);
  int scalar = 0;
  for (std::size_t index = 0; index < characters.count(); ++index) {
    line.characterScalarStarts.push_back(scalar);
    for (char c : characters.at(index)) {
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++scalar;
    }
  }
  line.characterScalarStarts.push_back(scalar);
  return line;
}

Mention makeMention(std::string_view noteId, int line, int start, int end, const std::string& visibleText,
                    std::string_view needle) {
  return Mention{std::string(noteId), line, ScalarRange{start, end}, mentionSnippet(visibleText, needle)};
}

MentioningNote mentioningNote(const Note& note) {
  return MentioningNote{note.id, note.title, note.location, note.isLocked, note.isReadOnly, {}};
}

// The linked places of `key` in a note: every wiki link whose target has that key.
std::vector<Mention> linkedMentions(const Note& note, const std::string& key) {
  std::string text = TextNormalization::normalizeLineEndings(note.text);
  static const std::u32string opener = U"[[";
  NoteParser::Builder builder = NoteParser::Builder::parse(
      text, false, true, [](std::u32string_view line) { return indexOfScalarSequence(opener, line, 0).has_value(); });
  std::map<int, const NoteParser::ProseLine*> prose;
  for (const NoteParser::ProseLine& line : builder.proseLines) prose[line.index] = &line;
  std::vector<Mention> mentions;
  for (const NoteParser::WikiLinkOccurrence& occurrence : builder.wikiLinkOccurrences) {
    auto found = prose.find(occurrence.line);
    if (found == prose.end() || TitleKey::make(occurrence.link.ref.target) != key) continue;
    mentions.push_back(makeMention(note.id, occurrence.line, occurrence.link.targetRange.lowerBound - 2,
                                   occurrence.link.end, found->second->visibleText, occurrence.link.display));
  }
  return mentions;
}

}  // namespace

std::string Mention::id() const {
  return noteId + ":" + std::to_string(line) + ":" + std::to_string(range.lowerBound);
}

std::vector<MentionMatch> MentionSearch::mentionMatches(std::string_view title, std::string_view text) {
  const std::u32string titleScalars = unicode::scalars(title);
  if (titleScalars.empty()) return {};
  const std::string key = TitleKey::make(title);
  const std::string foldedTitle = caseInsensitiveForm(title);
  const std::u32string pattern = unicode::scalars(foldedTitle);
  if (pattern.empty()) return {};
  const bool checkBefore = needsBoundary(titleScalars.front());
  const bool checkAfter = needsBoundary(titleScalars.back());

  NoteParser::Builder builder = NoteParser::Builder::parse(text, false, true, [&](std::u32string_view line) {
    return caseInsensitiveForm(unicode::fromScalars(line)).find(foldedTitle) != std::string::npos;
  });
  std::vector<MentionMatch> matches;
  for (NoteParser::ProseLine& line : builder.proseLines) {
    FoldedLine folded = foldLine(line.scalars);
    const std::vector<std::size_t>& source = folded.folded.source;
    const std::vector<int>& starts = folded.characterScalarStarts;
    const int count = static_cast<int>(line.scalars.size());
    std::size_t resumeCharacter = 0;
    std::vector<std::pair<int, int>> hits;
    search_internal::forEachOccurrence(folded.folded.scalars, pattern, [&](std::size_t at) {
      std::size_t stop = at + pattern.size();
      // A hit covers whole characters and begins where the search resumes.
      if (at > 0 && source[at - 1] == source[at]) return true;
      if (stop < source.size() && source[stop] == source[stop - 1]) return true;
      if (source[at] < resumeCharacter) return true;
      std::size_t firstCharacter = source[at];
      std::size_t endCharacter = source[stop - 1] + 1;
      int start = starts[firstCharacter];
      int end = starts[std::min(endCharacter, starts.size() - 1)];
      std::u32string_view hit = std::u32string_view(line.scalars).substr(start, end - start);
      bool counted = TitleKey::make(unicode::fromScalars(hit)) == key &&
                     std::none_of(line.blocked.begin() + start, line.blocked.begin() + end, [](bool b) { return b; }) &&
                     !(start > 0 && checkBefore && needsBoundary(line.scalars[start - 1])) &&
                     !(end < count && checkAfter && needsBoundary(line.scalars[end]));
      if (counted) {
        hits.emplace_back(start, end);
        resumeCharacter = endCharacter;
      } else {
        resumeCharacter = firstCharacter + 1;
      }
      return true;
    });
    for (auto [start, end] : hits) {
      matches.push_back(MentionMatch{line.index, line.scalars, line.blocked, line.visibleText, start, end});
    }
  }
  return matches;
}

Backlinks MentionSearch::backlinks(Database& db, std::string_view noteId, int linkedLimit, int unlinkedLimit) {
  Backlinks result;
  std::optional<Note> target = NoteStore::fetchNote(db, noteId);
  if (!target || target->title.empty()) return result;
  const std::string& title = target->title;
  const std::string key = TitleKey::make(title);

  if (WikiLinkResolver::resolve(key, db) == target->id) {
    result.canLink = plainWikiLink(title).has_value();
    std::vector<Row> rows = db.fetchAll(
        "SELECT * FROM note WHERE id IN (SELECT sourceNoteId FROM wiki_link WHERE targetKey = ?)\n"
        "    AND id != ? AND location != 'trash' AND deletedAt IS NULL\n"
        "ORDER BY modifiedAt DESC, id LIMIT ?",
        {key, std::string(noteId), static_cast<std::int64_t>(linkedLimit) + 1});
    result.linkedTruncated = static_cast<int>(rows.size()) > linkedLimit;
    if (result.linkedTruncated) rows.resize(static_cast<std::size_t>(linkedLimit));
    for (const Row& row : rows) {
      Note note = Note::fromRow(row);
      MentioningNote linking = mentioningNote(note);
      if (!note.isLocked) linking.mentions = linkedMentions(note, key);
      result.linked.push_back(std::move(linking));
    }
  }

  // The title is one plain term: the compiler escapes it into bound
  // arguments, so no title can change the statement.
  SearchCompiler::Context context;
  context.columns = SearchCompiler::TextColumns::all;
  context.now = std::chrono::system_clock::now();
  context.calendar = Calendar::current();
  std::string condition = SearchCompiler::predicate(SearchExpr::term(title), context);
  const std::string base = "SELECT n.* FROM note n JOIN note_search_content c ON c.noteId = n.id\nWHERE " + condition +
                           " AND n.id != ? AND n.location != 'trash' AND n.deletedAt IS NULL AND NOT n.isLocked\n"
                           "    AND n.id NOT IN (SELECT sourceNoteId FROM wiki_link WHERE targetKey = ?)";

  int collected = 0;
  int scanned = 0;
  std::optional<std::pair<DatabaseValue, std::string>> cursor;
  while (true) {
    std::string sql = base;
    StatementArguments arguments = context.arguments;
    arguments.emplace_back(std::string(noteId));
    arguments.emplace_back(key);
    if (cursor) {
      sql += " AND (n.modifiedAt < ? OR (n.modifiedAt = ? AND n.id > ?))";
      arguments.push_back(cursor->first);
      arguments.push_back(cursor->first);
      arguments.emplace_back(cursor->second);
    }
    sql += "\nORDER BY n.modifiedAt DESC, n.id LIMIT ?";
    arguments.emplace_back(kPageSize);
    std::vector<Row> page = db.fetchAll(sql, arguments);
    const bool fullPage = static_cast<int>(page.size()) == kPageSize;
    for (std::size_t i = 0; i < page.size(); ++i) {
      const Row& row = page[i];
      Note note = Note::fromRow(row);
      std::optional<std::size_t> modifiedColumn = row.indexOf("modifiedAt");
      if (!modifiedColumn) throw DatabaseError(DatabaseError::Kind::decoding, "missing column modifiedAt");
      cursor.emplace(row[*modifiedColumn], note.id);
      ++scanned;
      const bool lastOfPage = i + 1 == page.size();
      std::vector<MentionMatch> found = mentionMatches(title, TextNormalization::normalizeLineEndings(note.text));
      if (!found.empty()) {
        const int room = unlinkedLimit - collected;
        const int taken = std::min(static_cast<int>(found.size()), room);
        MentioningNote mentioning = mentioningNote(note);
        for (int m = 0; m < taken; ++m) {
          const MentionMatch& match = found[static_cast<std::size_t>(m)];
          std::u32string_view hit = std::u32string_view(match.scalars).substr(match.start, match.end - match.start);
          mentioning.mentions.push_back(
              makeMention(note.id, match.line, match.start, match.end, match.visibleText, unicode::fromScalars(hit)));
        }
        collected += taken;
        result.unlinked.push_back(std::move(mentioning));
        if (collected >= unlinkedLimit) {
          result.unlinkedTruncated = taken < static_cast<int>(found.size()) || !lastOfPage || fullPage;
          return result;
        }
      }
      if (scanned >= Backlinks::candidateScanLimit) {
        result.unlinkedTruncated = !lastOfPage || fullPage;
        return result;
      }
    }
    if (!fullPage) return result;
  }
}

Backlinks backlinks(const NoteStore& store, std::string_view noteId, int linkedLimit, int unlinkedLimit) {
  return store.db().pool()->read(
      [&](Database& db) { return MentionSearch::backlinks(db, noteId, linkedLimit, unlinkedLimit); });
}

std::future<Backlinks> backlinksInBackground(const NoteStore& store, std::string noteId) {
  return std::async(std::launch::async, [store, noteId = std::move(noteId)] { return backlinks(store, noteId); });
}

ObservationToken observeNoteWrites(const NoteStore& store, std::function<void(const std::exception_ptr&)> onError,
                                   std::function<void()> onChange) {
  (void)onError;
  std::shared_ptr<DatabasePool> pool = store.db().pool();
  std::uint64_t id = pool->addCommitObserver([onChange = std::move(onChange)](const std::set<std::string>& tables) {
    if (tables.contains("note")) onChange();
  });
  std::weak_ptr<DatabasePool> weakPool = pool;
  return ObservationToken([weakPool, id] {
    if (std::shared_ptr<DatabasePool> alive = weakPool.lock()) alive->removeCommitObserver(id);
  });
}

}  // namespace ravo
