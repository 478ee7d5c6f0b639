// Tag tokens in note texts. The store never writes tag rows directly: it
// changes the text, and re-indexing derives the rows from it.
#include <algorithm>
#include <map>
#include <unordered_set>

#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Store/internal/LineEditing.h"
#include "RavoNotesCore/Store/internal/TagRewriteSteps.h"
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TagScanner.h"
#include "RavoNotesCore/Text/TextHelpers.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {
namespace {

bool startsWithKey(const std::string& key, const std::string& prefix) {
  return key == prefix ||
         (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 && key[prefix.size()] == '/');
}

}  // namespace

std::string NoteTextEdits::tagKey(std::string_view path) {
  return CanonicalKey::make(TagScanner::normalizedPath(path));
}

std::optional<NoteTextEdits::TagToken> NoteTextEdits::validTagToken(std::string_view path) {
  std::string name = TagScanner::normalizedPath(path);
  if (name.empty()) return std::nullopt;
  for (const std::string& candidate : {"#" + name, "#" + name + "#"}) {
    auto found = TagScanner::tags(candidate);
    if (found.size() == 1 && found.front() == name) return TagToken{name, candidate};
  }
  return std::nullopt;
}

NoteTextEdits::TagToken NoteTextEdits::tagToken(std::string_view path) {
  if (auto token = validTagToken(path)) return std::move(*token);
  throw StoreError::invalidTag(std::string(path));
}

std::vector<std::string> NoteTextEdits::newNoteTagTokens(const std::vector<std::string>& carrying,
                                                         const std::vector<std::string>& extraTags,
                                                         const std::optional<NoteTextEdits::WorkspaceRef>& workspace) {
  std::vector<std::string> seen = carrying;
  std::unordered_set<std::string> seenKeys;
  for (const auto& path : carrying) seenKeys.insert(CanonicalKey::make(path));
  std::vector<std::string> tokens;
  for (const auto& extra : extraTags) {
    NoteTextEdits::TagToken token = NoteTextEdits::tagToken(extra);
    if (!seenKeys.insert(CanonicalKey::make(token.name)).second) continue;
    seen.push_back(token.name);
    tokens.push_back(token.token);
  }
  if (workspace) {
    bool covered = std::any_of(seen.begin(), seen.end(), [&](const std::string& p) {
      return startsWithKey(NoteTextEdits::tagKey(p), workspace->key);
    });
    if (!covered) tokens.push_back(NoteTextEdits::tagToken(workspace->path).token);
  }
  return tokens;
}

std::string NoteTextEdits::addingTagLine(std::string_view line, std::string_view text, TagPosition position) {
  if (position == TagPosition::bottom) return std::string(text) + "\n" + std::string(line);
  std::string normalized = TextNormalization::normalizeLineEndings(text);
  const std::vector<std::string_view> lines = splitLines(normalized);
  std::vector<std::string> pieces(lines.begin(), lines.end());
  std::size_t index =
      static_cast<std::size_t>(NoteParser::frontMatterLineCount(NoteParser::lines(normalized)).value_or(0)) + 1;
  index = std::min(index, pieces.size());
  pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(index), std::string(line));
  return joined(pieces, "\n");
}

std::int64_t NoteTextEdits::titleLineEndOffset(std::string_view text) {
  if (text.empty()) return 0;
  const std::vector<std::string_view> pieces = splitLines(text);
  std::size_t c =
      std::min(pieces.size() - 1,
               static_cast<std::size_t>(NoteParser::frontMatterLineCount(NoteParser::lines(text)).value_or(0)));
  std::int64_t offset = static_cast<std::int64_t>(c);
  for (std::size_t i = 0; i <= c; ++i) offset += TextOffsets::utf16Length(pieces[i]);
  return offset;
}

std::optional<std::string> NoteTextEdits::removingTagOccurrences(std::string_view text,
                                                                 const std::function<bool(std::string_view)>& test) {
  std::string normalized = TextNormalization::normalizeLineEndings(text);
  auto parsed = NoteParser::Builder::parse(normalized);
  std::map<int, std::vector<ScalarRange>> cutsByLine;
  for (const auto& occurrence : parsed.tagOccurrences) {
    if (test(occurrence.name)) cutsByLine[occurrence.line].push_back(occurrence.range);
  }
  if (cutsByLine.empty()) return std::nullopt;

  std::vector<std::u32string> lines = store_detail::scalarLines(normalized);

  std::vector<std::size_t> emptied;
  for (auto& [lineIndex, ranges] : cutsByLine) {
    if (lineIndex < 0 || static_cast<std::size_t>(lineIndex) >= lines.size()) continue;
    std::u32string& line = lines[static_cast<std::size_t>(lineIndex)];
    const std::size_t bom = (lineIndex == 0 && !line.empty() && line[0] == 0xFEFF) ? 1 : 0;
    std::sort(ranges.begin(), ranges.end(),
              [](const ScalarRange& a, const ScalarRange& b) { return a.lowerBound > b.lowerBound; });
    for (const auto& range : ranges) {
      std::size_t s = static_cast<std::size_t>(range.lowerBound) + bom;
      std::size_t e = static_cast<std::size_t>(range.upperBound) + bom;
      if (e > line.size() || s > e) continue;
      if (s > bom && isWhitespaceScalar(line[s - 1])) {
        --s;
      } else if (e < line.size() && isWhitespaceScalar(line[e])) {
        ++e;
      }
      line.erase(s, e - s);
    }
    const int from = line.empty() ? 0 : static_cast<int>(bom);
    if (isEffectivelyEmptyLine(line, from, static_cast<int>(line.size())))
      emptied.push_back(static_cast<std::size_t>(lineIndex));
  }
  std::sort(emptied.rbegin(), emptied.rend());
  for (std::size_t index : emptied) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));

  return store_detail::joinScalarLines(lines);
}

namespace {

// Re-reads the note for one tag change and applies the new text as the
// revision-checked update does, against the revision first read.
void applyTagEdit(Database& db, const std::string& id, const std::string& newText, std::int64_t readRevision, Date now,
                  bool preservingModifiedDate) {
  requireNoPrivacyTransition(id, db);
  auto current = NoteStore::fetchNote(db, id);
  if (!current) throw StoreError::noteNotFound(id);
  if (current->isLocked) throw StoreError::noteLocked(id);
  NoteStore::updateTextInTransaction(db, id, newText, readRevision, now, preservingModifiedDate);
}

}  // namespace

void NoteStore::addTags(const std::vector<std::string>& paths, const std::vector<std::string>& ids,
                        TagPosition position, Date now, bool preservingModifiedDate) const {
  std::vector<NoteTextEdits::TagToken> tokens;
  for (const auto& path : paths) tokens.push_back(NoteTextEdits::tagToken(path));
  std::vector<std::string> keys;
  for (const auto& token : tokens) keys.push_back(CanonicalKey::make(token.name));
  // Each note is parsed, rewritten and indexed once, whatever the number of
  // tags: the tags it lacks are added one after the other to its text.
  write([&](Database& db) {
    for (const auto& id : store_detail::uniqueIDs(ids)) {
      auto current = NoteStore::fetchNote(db, id);
      if (!current) throw StoreError::noteNotFound(id);
      std::unordered_set<std::string> present;
      for (const auto& tag : NoteParser::metadata(current->text).tags) present.insert(CanonicalKey::make(tag));
      std::string newText = current->text;
      bool changed = false;
      for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!present.insert(keys[i]).second) continue;
        changed = true;
        if (position == TagPosition::bottom) {
          newText += "\n" + tokens[i].token;
        } else {
          newText = NoteTextEdits::addingTagLine(tokens[i].token, newText, position);
        }
      }
      if (changed) applyTagEdit(db, id, newText, current->revision, now, preservingModifiedDate);
    }
  });
}

void NoteStore::removeTags(const std::vector<std::string>& paths, const std::vector<std::string>& ids, Date now,
                           bool preservingModifiedDate) const {
  std::unordered_set<std::string> keys;
  for (const auto& path : paths) keys.insert(NoteTextEdits::tagKey(path));
  // One pass over each note's text removes the occurrences of every tag, and
  // the note is indexed once.
  write([&](Database& db) {
    for (const auto& id : store_detail::uniqueIDs(ids)) {
      auto current = NoteStore::fetchNote(db, id);
      if (!current) throw StoreError::noteNotFound(id);
      auto newText = NoteTextEdits::removingTagOccurrences(
          current->text, [&](std::string_view name) { return keys.count(NoteTextEdits::tagKey(name)) > 0; });
      if (!newText) continue;
      applyTagEdit(db, id, *newText, current->revision, now, preservingModifiedDate);
    }
  });
}

}  // namespace ravo
