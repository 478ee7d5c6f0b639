#include "RavoNotesCore/Completion/CompletionProvider.h"

#include <algorithm>
#include <array>

#include "RavoNotesCore/Attachments/AttachmentSourceGuard.h"
#include "RavoNotesCore/Completion/CompletionFold.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabasePool.h"
#include "RavoNotesCore/Library/WikiLinkResolver.h"
#include "RavoNotesCore/Queries/TagIcons.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/TagScanner.h"
#include "RavoNotesCore/Text/TextHelpers.h"
#include "RavoNotesCore/Text/TextKeys.h"
#include "RavoNotesCore/Text/WikiLinkParser.h"

namespace ravo {
namespace {

constexpr std::size_t kCancellationStride = 1024;

bool isContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The pattern's UTF-8 characters occur in the key in order, each matched at
// a character start of the key after the previous match.
bool bytesInOrder(std::string_view key, std::string_view pattern) {
  std::size_t from = 0;
  std::size_t i = 0;
  while (i < pattern.size()) {
    std::size_t length = 1;
    while (i + length < pattern.size() && isContinuationByte(pattern[i + length])) ++length;
    std::string_view character = pattern.substr(i, length);
    bool found = false;
    while (from + length <= key.size()) {
      std::size_t at = key.find(character, from);
      if (at == std::string_view::npos) return false;
      from = at + 1;
      if (!isContinuationByte(key[at])) {
        from = at + length;
        found = true;
        break;
      }
    }
    if (!found) return false;
    i += length;
  }
  return true;
}

// The tier of a folded title against the pattern, before the archive step;
// none when it does not match.
std::optional<int> noteTier(const NoteTitleIndex::Entry& entry, std::string_view pattern) {
  const std::string_view key = entry.key;
  if (pattern.empty()) return 0;
  if (key.size() < pattern.size()) return std::nullopt;
  if (key.starts_with(pattern)) return key.size() == pattern.size() ? 0 : 2;
  for (std::size_t start : entry.wordStarts) {
    if (start + pattern.size() <= key.size() && key.substr(start, pattern.size()) == pattern) return 4;
  }
  if (key.find(pattern) != std::string_view::npos) return 6;
  if (bytesInOrder(key, pattern)) return 8;
  return std::nullopt;
}

std::string escapedSlashes(std::string_view title) {
  std::string out;
  for (char c : title) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

// The title written between "[[" and "]]" when it reads back as a plain
// link to exactly that title.
std::optional<std::string> plainLinkText(const std::string& title) {
  std::string escaped = escapedSlashes(title);
  std::u32string scalars = unicode::scalars("[[" + escaped + "]]");
  std::optional<WikiLinkParser::Link> link = WikiLinkParser::link(0, scalars);
  if (!link || link->end != static_cast<int>(scalars.size()) || link->ref.heading || link->ref.alias) {
    return std::nullopt;
  }
  if (TitleKey::make(link->ref.target) != TitleKey::make(title)) return std::nullopt;
  return escaped;
}

bool isLinkHeading(const std::string& heading) {
  if (heading.empty()) return false;
  std::u32string scalars = unicode::scalars("[[x/" + heading + "]]");
  std::optional<WikiLinkParser::Link> link = WikiLinkParser::link(0, scalars);
  return link && link->end == static_cast<int>(scalars.size()) && !link->ref.alias && link->ref.heading &&
         TitleKey::make(*link->ref.heading) == TitleKey::make(heading);
}

// Characters (grapheme clusters) of `query` found in `key` in order.
bool charactersInOrder(std::string_view key, std::string_view query) {
  std::vector<std::size_t> keyBounds = unicode::graphemeBoundaries(key);
  std::vector<std::size_t> queryBounds = unicode::graphemeBoundaries(query);
  std::size_t k = 0;
  for (std::size_t q = 0; q + 1 < queryBounds.size(); ++q) {
    std::string_view wanted = query.substr(queryBounds[q], queryBounds[q + 1] - queryBounds[q]);
    bool found = false;
    for (; k + 1 < keyBounds.size(); ++k) {
      if (key.substr(keyBounds[k], keyBounds[k + 1] - keyBounds[k]) == wanted) {
        found = true;
        ++k;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

std::optional<int> headingScore(const std::string& key, const std::string& query) {
  if (query.empty() || key.starts_with(query)) return 0;
  if (CompletionFold::someWordStartsWith(key, query)) return 1;
  if (key.find(query) != std::string::npos) return 2;
  if (charactersInOrder(key, query)) return 3;
  return std::nullopt;
}

std::string tagInsert(const std::string& path) {
  std::vector<std::string> found = TagScanner::tags("#" + path);
  if (found.size() == 1 && found.front() == path) return "#" + path + " ";
  return "#" + path + "# ";
}

}  // namespace

CompletionProvider::CompletionProvider(AppDatabase db)
    : db_(std::move(db)),
      titles_(std::make_shared<NoteTitleIndex>()),
      liveHeadings_(std::make_shared<LiveHeadings>()) {}

void CompletionProvider::invalidateCaches() {
  titles_->invalidate();
}

std::vector<CompletionItem> CompletionProvider::tags(std::string_view query, std::string_view sourceNoteId) const {
  struct Candidate {
    int tier;
    std::int64_t notes;
    std::string key;
    std::string path;
    std::string pathNFC;
    std::optional<std::string> icon;
  };
  const std::string q = CompletionFold::fold(query);
  std::vector<Candidate> candidates;
  db_.pool()->read([&](Database& db) {
    db.forEach(
        "SELECT t.displayPath, t.iconName, COUNT(DISTINCT n.id) AS notes\n"
        "FROM tag t JOIN note_tag nt ON nt.tagId = t.id JOIN note n ON n.id = nt.noteId\n"
        "WHERE n.location != 'trash' AND n.deletedAt IS NULL AND n.id != ?\n"
        "GROUP BY t.id",
        {std::string(sourceNoteId)}, [&](const Row& row) {
          std::string path = row.get<std::string>(0);
          std::string key = CompletionFold::fold(path);
          int tier = 0;
          if (!q.empty() && !key.starts_with(q)) {
            if (CompletionFold::someWordStartsWith(key, q)) {
              tier = 1;
            } else if (key.find(q) != std::string::npos) {
              tier = 2;
            } else {
              return;
            }
          }
          candidates.push_back(Candidate{tier, row.get<std::int64_t>(2), std::move(key), path, unicode::nfc(path),
                                         row.get<std::optional<std::string>>(1)});
        });
  });
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.tier != b.tier) return a.tier < b.tier;
    if (a.notes != b.notes) return a.notes > b.notes;
    std::string ak = unicode::nfc(a.key);
    std::string bk = unicode::nfc(b.key);
    if (ak != bk) return ak < bk;
    return a.pathNFC < b.pathNFC;
  });
  if (candidates.size() > limit) candidates.resize(limit);
  std::vector<CompletionItem> items;
  for (const Candidate& c : candidates) {
    items.push_back(
        CompletionItem{c.path, tagInsert(c.path), std::to_string(c.notes), TagIcons::symbol(c.path, c.icon)});
  }
  return items;
}

std::vector<CompletionItem> CompletionProvider::notes(std::string_view query, std::string_view sourceNoteId,
                                                      std::stop_token stop) const {
  std::shared_ptr<const std::vector<NoteTitleIndex::Entry>> shared =
      db_.pool()->read([&](Database& db) { return titles_->entries(db, stop); });
  const std::vector<NoteTitleIndex::Entry>& entries = *shared;
  const std::string pattern = CompletionFold::fold(query);
  std::array<std::vector<std::size_t>, 10> buckets;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i % kCancellationStride == 0 && stop.stop_requested()) throw CancellationError();
    const NoteTitleIndex::Entry& entry = entries[i];
    if (entry.id == sourceNoteId) continue;
    std::optional<int> tier = noteTier(entry, pattern);
    if (!tier) continue;
    buckets[static_cast<std::size_t>(*tier + (entry.archived ? 1 : 0))].push_back(i);
  }
  std::vector<CompletionItem> items;
  for (const std::vector<std::size_t>& bucket : buckets) {
    for (std::size_t i : bucket) {
      const NoteTitleIndex::Entry& entry = entries[i];
      std::optional<std::string> insert = plainLinkText(entry.title);
      if (!insert) continue;
      items.push_back(CompletionItem{entry.title, std::move(*insert),
                                     entry.archived ? std::optional<std::string>("Archive") : std::nullopt,
                                     std::nullopt});
      if (items.size() == limit) return items;
    }
  }
  return items;
}

std::vector<CompletionItem> CompletionProvider::headings(std::string_view noteTitle, std::string_view query,
                                                         std::string_view sourceNoteId,
                                                         const std::optional<std::string>& sourceText,
                                                         std::optional<std::int64_t> sourceRevision) const {
  const std::string t = collapsingWhitespace(noteTitle);
  std::string targetId(sourceNoteId);
  if (!t.empty()) {
    std::optional<std::string> resolved =
        db_.pool()->read([&](Database& db) { return WikiLinkResolver::resolve(TitleKey::make(t), db); });
    if (!resolved) return {};
    targetId = std::move(*resolved);
  }
  std::vector<LiveHeadings::Heading> found;
  if (targetId == sourceNoteId && sourceText) {
    found = liveHeadings_->headings(sourceNoteId, sourceRevision, *sourceText);
  } else {
    db_.pool()->read([&](Database& db) {
      db.forEach("SELECT level, text FROM heading WHERE noteId = ? ORDER BY ordinal", {targetId},
                 [&](const Row& row) { found.emplace_back(row.get<int>(0), row.get<std::string>(1)); });
    });
  }
  const std::string q = CompletionFold::fold(query);
  struct Scored {
    int score;
    std::size_t position;
    CompletionItem item;
  };
  std::vector<Scored> scored;
  for (std::size_t n = 0; n < found.size(); ++n) {
    std::string w = collapsingWhitespace(found[n].second);
    if (!isLinkHeading(w)) continue;
    std::optional<int> score = headingScore(CompletionFold::fold(w), q);
    if (!score) continue;
    scored.push_back(Scored{*score, n, CompletionItem{w, w, "H" + std::to_string(found[n].first), std::nullopt}});
  }
  std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score < b.score; });
  std::vector<CompletionItem> items;
  for (Scored& s : scored) {
    if (items.size() == limit) break;
    items.push_back(std::move(s.item));
  }
  return items;
}

std::map<std::string, std::string> CompletionProvider::tagIconMap() const {
  std::map<std::string, std::string> icons;
  db_.pool()->read([&](Database& db) {
    db.forEach("SELECT pathKey, displayPath, iconName FROM tag", {}, [&](const Row& row) {
      icons[row.get<std::string>(0)] =
          TagIcons::symbol(row.get<std::string>(1), row.get<std::optional<std::string>>(2));
    });
  });
  return icons;
}

}  // namespace ravo
