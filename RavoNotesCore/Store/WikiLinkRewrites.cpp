// Wiki links follow renamed titles and headings. Only links the parser
// reports are touched, each rewritten in place with its spacing, separator
// and alias kept; a replacement that would not read back as the same link
// (a title holding "|" or "]]", say) is never written.
#include "RavoNotesCore/Store/WikiLinkRewrites.h"

#include <algorithm>
#include <map>

#include "RavoNotesCore/Library/WikiLinkResolver.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Store/internal/LineEditing.h"
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TextHelpers.h"
#include "RavoNotesCore/Text/TextKeys.h"
#include "RavoNotesCore/Text/WikiLinkParser.h"

namespace ravo {

// ---- LinkTargetState ----

LinkTargetState::LinkTargetState(std::string_view text, Date modifiedAt) : modifiedAt(modifiedAt) {
  const auto parsed = NoteParser::Builder::parse(text);
  title = parsed.title;
  for (const auto& heading : parsed.headings) {
    headings.push_back(heading.text);
    headingLevels.push_back(heading.level);
  }
  emptyHeadingLevels = parsed.emptyHeadingLevels;
}

LinkTargetState::LinkTargetState(std::string title, std::vector<std::string> headings,
                                 std::optional<std::vector<int>> headingLevels, std::vector<int> emptyHeadingLevels,
                                 Date modifiedAt)
    : title(std::move(title)),
      headings(std::move(headings)),
      headingLevels(headingLevels ? std::move(*headingLevels) : std::vector<int>(this->headings.size(), 1)),
      emptyHeadingLevels(std::move(emptyHeadingLevels)),
      modifiedAt(modifiedAt) {}

std::vector<std::string> LinkTargetState::changeKey() const {
  std::vector<std::string> key{TitleKey::make(title)};
  for (const auto& heading : headings) key.push_back(TitleKey::make(heading));
  return key;
}

namespace {

std::u32string slice(const std::u32string& line, int from, int to) {
  from = std::clamp(from, 0, static_cast<int>(line.size()));
  to = std::clamp(to, from, static_cast<int>(line.size()));
  return line.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

std::u32string leadingWhitespace(const std::u32string& text) {
  std::size_t n = 0;
  while (n < text.size() && isWhitespaceScalar(text[n])) ++n;
  return text.substr(0, n);
}

std::u32string trailingWhitespace(const std::u32string& text) {
  std::size_t n = text.size();
  while (n > 0 && isWhitespaceScalar(text[n - 1])) --n;
  // An all-whitespace text is all leading; nothing trails it.
  if (n == 0) return {};
  return text.substr(n);
}

std::u32string escapingSlashes(std::string_view text) {
  std::u32string out;
  for (char32_t c : unicode::scalars(text)) {
    if (c == U'/') out += U'\\';
    out += c;
  }
  return out;
}

bool headingMatches(const WikiLinkRef& ref, const WikiLinkRewriteRule& rule) {
  return ref.heading && rule.heading && TitleKey::make(*ref.heading) == rule.heading->oldKey;
}

bool linkTakesPart(const std::string& key, const WikiLinkRef& ref, const WikiLinkRewriteRule& rule) {
  if (!key.empty()) return rule.targetKey && *rule.targetKey == key && (rule.newTitle || headingMatches(ref, rule));
  return rule.sameNote && headingMatches(ref, rule);
}

// The replacement for one link, or none when the link stays as it is.
std::optional<std::u32string> rewriteLink(const std::u32string& line, const WikiLinkParser::Link& link,
                                          const WikiLinkRewriteRule& rule) {
  const std::string key = TitleKey::make(link.ref.target);
  if (!linkTakesPart(key, link.ref, rule)) return std::nullopt;
  const std::optional<std::string> newTarget = (!key.empty() && rule.newTitle) ? rule.newTitle : std::nullopt;
  const std::optional<std::string> newHeading =
      headingMatches(link.ref, rule) ? std::optional<std::string>(rule.heading->newText) : std::nullopt;

  const int open = link.targetRange.lowerBound - 2;
  std::u32string out = slice(line, open, open + 2);
  const std::u32string oldTarget = slice(line, link.targetRange.lowerBound, link.targetRange.upperBound);
  if (newTarget) {
    out += leadingWhitespace(oldTarget) + escapingSlashes(*newTarget) + trailingWhitespace(oldTarget);
  } else {
    out += oldTarget;
  }
  int restFrom = link.targetRange.upperBound;
  if (link.headingRange) {
    out += slice(line, link.targetRange.upperBound, link.headingRange->lowerBound);
    const std::u32string oldHeading = slice(line, link.headingRange->lowerBound, link.headingRange->upperBound);
    if (newHeading) {
      const bool escaped = oldHeading.find(U"\\/") != std::u32string::npos;
      out += leadingWhitespace(oldHeading) + (escaped ? escapingSlashes(*newHeading) : unicode::scalars(*newHeading)) +
             trailingWhitespace(oldHeading);
    } else {
      out += oldHeading;
    }
    restFrom = link.headingRange->upperBound;
  }
  out += slice(line, restFrom, link.end);

  // The replacement must read back as the link that was meant.
  auto reread = WikiLinkParser::link(0, out);
  if (!reread || reread->end != static_cast<int>(out.size())) return std::nullopt;
  if (TitleKey::make(reread->ref.target) != TitleKey::make(newTarget.value_or(link.ref.target))) return std::nullopt;
  const std::optional<std::string> writtenHeading = newHeading ? newHeading : link.ref.heading;
  if (reread->ref.heading.has_value() != writtenHeading.has_value()) return std::nullopt;
  if (writtenHeading && TitleKey::make(*reread->ref.heading) != TitleKey::make(*writtenHeading)) return std::nullopt;
  if (reread->ref.alias != link.ref.alias) return std::nullopt;
  return out;
}

bool rowMatches(const std::string& key, const std::optional<std::string>& heading, const WikiLinkRewriteRule& rule) {
  const bool headingHit = heading && rule.heading && TitleKey::make(*heading) == rule.heading->oldKey;
  if (!key.empty()) return rule.targetKey && *rule.targetKey == key && (rule.newTitle || headingHit);
  return rule.sameNote && headingHit;
}

// Writes `text` over each listed note still holding exactly its `expected`
// text; the ids written.
std::vector<std::string> writeBack(Database& db, const std::vector<std::string>& ids,
                                   const std::map<std::string, std::string>& expected,
                                   const std::map<std::string, std::string>& replacement, Date now) {
  std::vector<std::string> written;
  for (const auto& id : ids) {
    auto note = NoteStore::fetchNote(db, id);
    if (!note) continue;
    auto want = expected.find(id);
    auto give = replacement.find(id);
    if (want == expected.end() || give == replacement.end()) continue;
    if (!TextNormalization::identical(note->text, want->second)) continue;
    (void)NoteStore::updateTextInTransaction(db, id, give->second, note->revision, now, false);
    written.push_back(id);
  }
  return written;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> NoteTextEdits::renamedHeading(const std::vector<std::string>& from,
                                                                                 const std::vector<std::string>& to) {
  if (from.size() != to.size()) return std::nullopt;
  std::vector<std::string> oldKeys, newKeys;
  for (const auto& h : from) oldKeys.push_back(TitleKey::make(h));
  for (const auto& h : to) newKeys.push_back(TitleKey::make(h));
  std::optional<std::size_t> changed;
  for (std::size_t i = 0; i < oldKeys.size(); ++i) {
    if (oldKeys[i] == newKeys[i]) continue;
    if (changed) return std::nullopt;
    changed = i;
  }
  if (!changed) return std::nullopt;
  const std::size_t i = *changed;
  if (std::count(oldKeys.begin(), oldKeys.end(), oldKeys[i]) != 1) return std::nullopt;
  if (std::count(newKeys.begin(), newKeys.end(), newKeys[i]) != 1) return std::nullopt;
  return std::make_pair(from[i], to[i]);
}

std::optional<std::string> NoteTextEdits::rewritingWikiLinks(std::string_view text, const WikiLinkRewriteRule& rule) {
  const std::string normalized = TextNormalization::normalizeLineEndings(text);
  auto occurrences = NoteParser::Builder::parse(normalized).wikiLinkOccurrences;
  if (occurrences.empty()) return std::nullopt;
  std::stable_sort(occurrences.begin(), occurrences.end(), [](const auto& a, const auto& b) {
    if (a.line != b.line) return a.line < b.line;
    return a.link.end > b.link.end;
  });
  std::vector<std::u32string> lines = store_detail::scalarLines(normalized);
  bool replaced = false;
  for (const auto& occurrence : occurrences) {
    if (occurrence.line < 0 || static_cast<std::size_t>(occurrence.line) >= lines.size()) continue;
    std::u32string& line = lines[static_cast<std::size_t>(occurrence.line)];
    const int shift = static_cast<int>(store_detail::byteOrderMarkShift(occurrence.line, line));
    // The parser's positions, moved onto the stored line.
    WikiLinkParser::Link link = occurrence.link;
    link.targetRange.lowerBound += shift;
    link.targetRange.upperBound += shift;
    if (link.headingRange) {
      link.headingRange->lowerBound += shift;
      link.headingRange->upperBound += shift;
    }
    link.end += shift;
    const int open = link.targetRange.lowerBound - 2;
    if (open < 0 || link.end > static_cast<int>(line.size())) continue;
    auto replacement = rewriteLink(line, link, rule);
    if (!replacement) continue;
    line.replace(static_cast<std::size_t>(open), static_cast<std::size_t>(link.end - open), *replacement);
    replaced = true;
  }
  if (!replaced) return std::nullopt;
  return store_detail::joinScalarLines(lines);
}

std::optional<LinkTargetState> WikiLinkRewrites::linkTargetState(std::string_view id) const {
  return store_.db().pool()->read([&](Database& db) -> std::optional<LinkTargetState> {
    auto note = NoteStore::fetchNote(db, id);
    if (!note) return std::nullopt;
    return LinkTargetState(note->text, note->modifiedAt);
  });
}

LinkRewriteResult WikiLinkRewrites::rewriteWikiLinks(std::string_view id, const LinkTargetState& previous,
                                                     const std::set<std::string>& skipping,
                                                     const std::set<std::string>& deferringIfTouching, Date now) const {
  const std::string targetId(id);
  return store_.write([&](Database& db) {
    auto target = NoteStore::fetchNote(db, targetId);
    if (!target) throw StoreError::noteNotFound(targetId);
    const LinkTargetState current(target->text, target->modifiedAt);

    const std::string oldKey = TitleKey::make(previous.title);
    const bool bothTitles = !previous.title.empty() && !current.title.empty();
    const bool titleChanged = bothTitles && oldKey != TitleKey::make(current.title);
    const auto heading = NoteTextEdits::renamedHeading(previous.headings, current.headings);
    if (!titleChanged && !heading) return LinkRewriteResult{};

    WikiLinkRewriteRule rule;
    if (bothTitles && WikiLinkResolver::isTarget(oldKey, *target, previous.modifiedAt, db)) rule.targetKey = oldKey;
    if (titleChanged) rule.newTitle = current.title;
    if (heading) rule.heading = WikiLinkRewriteRule::HeadingRename{TitleKey::make(heading->first), heading->second};

    // Candidate links, grouped by their note in ascending id order.
    std::map<std::string, bool> affected;
    db.forEach(
        "SELECT sourceNoteId, targetKey, targetHeading FROM wiki_link\n"
        "WHERE (? IS NOT NULL AND targetKey = ?) OR (sourceNoteId = ? AND targetKey = '')\n"
        "ORDER BY sourceNoteId, ordinal",
        {rule.targetKey, rule.targetKey, targetId}, [&](const Row& row) {
          const std::string source = row.get<std::string>(0);
          WikiLinkRewriteRule perNote = rule;
          perNote.sameNote = source == targetId;
          bool& hit = affected[source];
          hit = hit || rowMatches(row.get<std::string>(1), row.get<std::optional<std::string>>(2), perNote);
        });

    LinkRewriteResult result;
    std::vector<std::pair<Note, std::string>> pending;
    for (const auto& [source, hit] : affected) {
      if (!hit) continue;
      auto note = NoteStore::fetchNote(db, source);
      if (!note) throw StoreError::noteNotFound(source);
      if (note->isLocked) {
        result.skippedLocked.push_back(source);
      } else if (note->isReadOnly) {
        result.skippedReadOnly.push_back(source);
      } else if (skipping.contains(source)) {
        result.skippedUnsaved.push_back(source);
      } else {
        WikiLinkRewriteRule perNote = rule;
        perNote.sameNote = source == targetId;
        if (auto text = NoteTextEdits::rewritingWikiLinks(note->text, perNote))
          pending.emplace_back(std::move(*note), std::move(*text));
      }
    }

    if (!deferringIfTouching.empty() && std::any_of(pending.begin(), pending.end(), [&](const auto& entry) {
          return deferringIfTouching.contains(entry.first.id);
        })) {
      LinkRewriteResult deferred;
      deferred.deferred = true;
      return deferred;
    }

    for (const auto& [note, text] : pending) {
      Note stored = NoteStore::updateTextInTransaction(db, note.id, text, note.revision, now, false);
      result.changedNoteIds.push_back(note.id);
      result.previousTexts[note.id] = note.text;
      result.rewrittenTexts[note.id] = stored.text;
    }
    return result;
  });
}

std::vector<std::string> WikiLinkRewrites::undoLinkRewrite(const LinkRewriteResult& result, Date now) const {
  return store_.write([&](Database& db) {
    return writeBack(db, result.changedNoteIds, result.rewrittenTexts, result.previousTexts, now);
  });
}

std::vector<std::string> WikiLinkRewrites::redoLinkRewrite(const LinkRewriteResult& result, Date now) const {
  return store_.write([&](Database& db) {
    return writeBack(db, result.changedNoteIds, result.previousTexts, result.rewrittenTexts, now);
  });
}

}  // namespace ravo
