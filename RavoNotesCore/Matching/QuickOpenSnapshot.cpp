// The quick-open snapshot (load) and its ranking (results); the matching
// core lives with QuickOpen::Corpus and QuickOpen::score.
#include <algorithm>
#include <cmath>
#include <functional>

#include "RavoNotesCore/Matching/QuickOpen.h"
#include "RavoNotesCore/Queries/LibraryQueries.h"
#include "RavoNotesCore/Queries/Templates.h"
#include "RavoNotesCore/Search/SearchText.h"
#include "RavoNotesCore/Search/SpecialSearch.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {

namespace {

struct Section {
  const char* key;
  const char* title;
  SidebarScope (*scope)();
  std::int64_t SidebarCounts::*requiredCount;  // offered only when this count is at least 1
};

const Section kSections[] = {
    {"notes", "Notes", &SidebarScope::notes, nullptr},
    {"pinned", "Pinned", &SidebarScope::pinned, &SidebarCounts::pinned},
    {"untagged", "Untagged", &SidebarScope::untagged, nullptr},
    {"todo", "Todo", &SidebarScope::todo, nullptr},
    {"today", "Today", &SidebarScope::today, nullptr},
    {"locked", "Locked", &SidebarScope::locked, &SidebarCounts::locked},
    {"archive", "Archive", &SidebarScope::archive, &SidebarCounts::archive},
    {"trash", "Trash", &SidebarScope::trash, nullptr},
};

struct OfferedSearch {
  const char* name;
  const char* title;
};

const OfferedSearch kSearches[] = {
    {"tagged", "Tagged"},
    {"yesterday", "Yesterday"},
    {"ctoday", "Created Today"},
    {"task", "Tasks"},
    {"done", "Done"},
    {"images", "Images"},
    {"files", "Files"},
    {"attachments", "Attachments"},
    {"code", "Code"},
    {"readonly", "Read-only"},
    {"empty", "Empty"},
    {"untitled", "Untitled"},
    {"wikilinks", "Wiki Links"},
    {"backlinks", "Backlinks"},
};

// Special-search names do not depend on the locale; dates are not offered.
constexpr std::string_view kKeyLocale = "en_US_POSIX";

// White space other than line breaks, trimmed from both ends.
std::string trimmingSpaces(std::string_view text) {
  std::u32string scalars = unicode::scalars(text);
  auto isSpace = [](char32_t c) { return unicode::isWhitespace(c) && !unicode::isNewline(c); };
  std::size_t begin = 0, end = scalars.size();
  while (begin < end && isSpace(scalars[begin])) ++begin;
  while (end > begin && isSpace(scalars[end - 1])) --end;
  return unicode::fromScalars(std::u32string_view(scalars).substr(begin, end - begin));
}

std::int64_t roundHalfAway(double value) {
  return static_cast<std::int64_t>(std::llround(value));
}

double julianDay(Date date) {
  return static_cast<double>(millisecondsSince1970(date)) / 1000.0 / 86'400.0 + 2'440'587.5;
}

// The first `limit` candidates in the order `before`: a bounded sorted
// buffer when there are many candidates, a full sort otherwise.
template <class Hit, class Before>
std::vector<Hit> best(std::vector<Hit> hits, std::int64_t limit, Before before) {
  auto count = static_cast<std::size_t>(std::max<std::int64_t>(limit, 0));
  if (hits.size() > 4 * count) {
    std::vector<Hit> buffer;
    buffer.reserve(count + 1);
    for (auto& hit : hits) {
      if (buffer.size() == count && !before(hit, buffer.back())) continue;
      buffer.insert(std::upper_bound(buffer.begin(), buffer.end(), hit, before), std::move(hit));
      if (buffer.size() > count) buffer.pop_back();
    }
    return buffer;
  }
  std::sort(hits.begin(), hits.end(), before);
  if (hits.size() > count) hits.resize(count);
  return hits;
}

struct Hit {
  std::int64_t index;
  std::int64_t score;
  double modified;
};

void appendTags(const std::vector<TagNode>& nodes, QuickOpen::Entries& tags) {
  for (const auto& node : nodes) {
    tags.append({QuickOpenTarget::scope(SidebarScope::tag(node.path)), QuickOpenResult::Kind::tag, node.path,
                 std::nullopt, node.iconName, 0},
                {SearchText::fold(node.path)});
    appendTags(node.children, tags);
  }
}

}  // namespace

std::string_view rawValue(QuickOpenResult::Kind kind) {
  switch (kind) {
    case QuickOpenResult::Kind::note:
      return "note";
    case QuickOpenResult::Kind::tag:
      return "tag";
    case QuickOpenResult::Kind::section:
      return "section";
    case QuickOpenResult::Kind::search:
      return "search";
    case QuickOpenResult::Kind::templateNote:
      return "template";
  }
  return "note";
}

std::optional<QuickOpenResult::Kind> quickOpenKindFromRawValue(std::string_view raw) {
  for (auto kind : {QuickOpenResult::Kind::note, QuickOpenResult::Kind::tag, QuickOpenResult::Kind::section,
                    QuickOpenResult::Kind::search, QuickOpenResult::Kind::templateNote}) {
    if (rawValue(kind) == raw) return kind;
  }
  return std::nullopt;
}

QuickOpenQuery QuickOpenQuery::parse(std::string_view typed) {
  std::string text = unicode::trimmed(typed);
  if (text.empty()) return {Kind::notes, ""};
  switch (text[0]) {
    case '#':
      return {Kind::tags, trimmingSpaces(std::string_view(text).substr(1))};
    case '@':
      return {Kind::locations, trimmingSpaces(std::string_view(text).substr(1))};
    case '+':
      return {Kind::templates, trimmingSpaces(std::string_view(text).substr(1))};
    case '/': {
      std::u32string rest = unicode::scalars(std::string_view(text).substr(1));
      std::size_t wordEnd = 0;
      while (wordEnd < rest.size() && !unicode::isWhitespace(rest[wordEnd])) ++wordEnd;
      std::string word = unicode::lowercased(unicode::fromScalars(std::u32string_view(rest).substr(0, wordEnd)));
      if (std::string_view("template").starts_with(word)) {
        return {Kind::templates, trimmingSpaces(unicode::fromScalars(std::u32string_view(rest).substr(wordEnd)))};
      }
      return {Kind::notes, text};
    }
    default:
      return {Kind::notes, text};
  }
}

void QuickOpen::Entries::append(QuickOpenResult result, const std::vector<std::string>& keys) {
  auto owner = static_cast<std::int64_t>(results.size());
  results.push_back(std::move(result));
  for (const auto& key : keys) {
    corpus.append(key);
    owners.push_back(owner);
  }
}

std::vector<QuickOpenResult> QuickOpen::Entries::ranked(std::string_view query, std::int64_t limit) const {
  std::u32string scalars = queryScalars(query);
  std::vector<std::optional<std::int64_t>> bestScores(results.size());
  if (scalars.empty()) {
    for (auto owner : owners) bestScores[owner] = 0;
  } else {
    std::uint64_t queryMask = mask(scalars);
    Scratch scratch(corpus);
    for (std::size_t k = 0; k < corpus.count(); ++k) {
      if (!corpus.mayContain(k, queryMask)) continue;
      auto score = QuickOpen::score(scalars, corpus.key(k), scratch);
      if (!score) continue;
      auto& current = bestScores[owners[k]];
      if (!current || *score > *current) current = *score;
    }
  }
  std::vector<Hit> hits;
  for (std::size_t i = 0; i < bestScores.size(); ++i) {
    if (bestScores[i]) hits.push_back({static_cast<std::int64_t>(i), *bestScores[i], 0});
  }
  hits = best(std::move(hits), limit,
              [](const Hit& a, const Hit& b) { return a.score != b.score ? a.score > b.score : a.index < b.index; });
  std::vector<QuickOpenResult> ranked;
  for (const auto& hit : hits) {
    ranked.push_back(results[hit.index]);
    ranked.back().score = hit.score;
  }
  return ranked;
}

const std::set<std::string>& QuickOpen::listedSpecialSearches() {
  static const std::set<std::string> listed = [] {
    std::set<std::string> texts = {"@today", "@todo", "@untagged", "@locked", "@pinned"};
    for (const auto& search : kSearches) texts.insert(std::string("@") + search.name);
    return texts;
  }();
  return listed;
}

std::vector<std::string> QuickOpen::keys(std::string_view name) {
  std::vector<std::string> keys = {std::string(name)};
  if (auto special = SpecialSearch::parse("@" + std::string(name), kKeyLocale)) {
    std::string canonical = special->canonical();
    std::vector<std::string> others;
    for (const auto& spelling : SpecialSearch::spellings()) {
      std::string text = unicode::lowercased(spelling.text);
      if (text == name) continue;
      auto other = SpecialSearch::parse("@" + text, kKeyLocale);
      if (other && other->canonical() == canonical) others.push_back(std::move(text));
    }
    std::sort(others.begin(), others.end());  // UTF-8 byte order is scalar order
    others.erase(std::unique(others.begin(), others.end()), others.end());
    keys.insert(keys.end(), others.begin(), others.end());
  }
  for (auto& key : keys) key = SearchText::fold(key);
  return keys;
}

std::optional<QuickOpenResult> QuickOpen::specialSearchOffer(std::string_view text, std::string_view locale) {
  if (text.empty()) return std::nullopt;
  std::string search = "@" + std::string(text);
  auto special = SpecialSearch::parse(search, locale);
  if (!special || listedSpecialSearches().count(special->canonical()) > 0) return std::nullopt;
  return QuickOpenResult{QuickOpenTarget::search(search),
                         QuickOpenResult::Kind::search,
                         "Search for \u201C" + search + "\u201D",
                         std::nullopt,
                         std::nullopt,
                         0};
}

QuickOpen QuickOpen::load(Database& db, Date now, const Calendar& calendar, const std::optional<Workspace>& workspace) {
  SQLFragment query(
      "SELECT n.id, n.title, julianday(n.modifiedAt), n.location = 'archive', c.title\n"
      "FROM note n LEFT JOIN note_search_content c ON c.noteId = n.id\n"
      "WHERE n.location != 'trash' AND n.deletedAt IS NULL AND NOT ");
  query += Templates::predicate("n");
  if (workspace) query += SQLFragment(" AND ") + workspace->predicate("n");
  query.append(" ORDER BY n.modifiedAt DESC, n.id DESC");

  QuickOpen snapshot;
  double today = julianDay(now);
  db.forEach(query.sql, query.arguments, [&](const Row& row) {
    auto index = static_cast<std::int64_t>(snapshot.noteIds.size());
    bool archived = row.get<bool>(3);
    double modified = row.get<double>(2);
    double age = std::max(0.0, today - modified);
    std::int64_t base = roundHalfAway(12.0 * std::exp2(-age / 30.0)) - (archived ? 20 : 0);
    snapshot.noteIds.push_back(row.get<std::string>(0));
    snapshot.noteTitles.push_back(row.get<std::string>(1));
    snapshot.noteModified.push_back(modified);
    snapshot.noteArchived.push_back(archived);
    snapshot.noteBaseScores.push_back(base);
    (archived ? snapshot.archivedByRecency : snapshot.inNotesByRecency).push_back(index);
    auto key = row.get<std::optional<std::string>>(4);
    snapshot.noteCorpus.append(key ? *key : SearchText::fold(snapshot.noteTitles.back()));
  });

  appendTags(LibraryQueries::tagTree(workspace, db), snapshot.tags);

  SidebarCounts counts = LibraryQueries::counts(workspace, now, calendar, db);
  for (const auto& section : kSections) {
    if (section.requiredCount != nullptr && counts.*section.requiredCount < 1) continue;
    snapshot.locations.append({QuickOpenTarget::scope(section.scope()), QuickOpenResult::Kind::section, section.title,
                               std::nullopt, std::nullopt, 0},
                              keys(section.key));
  }
  for (const auto& search : kSearches) {
    std::string text = std::string("@") + search.name;
    snapshot.locations.append({QuickOpenTarget::search(text), QuickOpenResult::Kind::search, search.title,
                               "Search \u201C" + text + "\u201D", std::nullopt, 0},
                              keys(search.name));
  }

  for (const auto& info : Templates::list(db)) {
    snapshot.templates.append({QuickOpenTarget::templateNote(info.id), QuickOpenResult::Kind::templateNote, info.title,
                               std::nullopt, std::nullopt, 0},
                              {SearchText::fold(info.title)});
  }
  return snapshot;
}

std::vector<QuickOpenResult> QuickOpen::noteResults(std::string_view query, std::int64_t limit) const {
  if (limit < 1) return {};
  auto before = [this](const Hit& a, const Hit& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.modified != b.modified) return a.modified > b.modified;
    return noteIds[a.index] > noteIds[b.index];
  };
  std::u32string scalars = queryScalars(query);
  std::vector<Hit> hits;
  if (scalars.empty()) {
    // Already in recency order: merge the two lists and stop at the limit.
    auto hitOf = [this](std::int64_t i) { return Hit{i, noteBaseScores[i], noteModified[i]}; };
    std::size_t a = 0, b = 0;
    while (static_cast<std::int64_t>(hits.size()) < limit &&
           (a < inNotesByRecency.size() || b < archivedByRecency.size())) {
      bool takeA = b >= archivedByRecency.size() ||
                   (a < inNotesByRecency.size() && !before(hitOf(archivedByRecency[b]), hitOf(inNotesByRecency[a])));
      hits.push_back(hitOf(takeA ? inNotesByRecency[a++] : archivedByRecency[b++]));
    }
  } else {
    std::uint64_t queryMask = mask(scalars);
    Scratch scratch(noteCorpus);
    for (std::size_t i = 0; i < noteCorpus.count(); ++i) {
      if (!noteCorpus.mayContain(i, queryMask)) continue;
      auto score = QuickOpen::score(scalars, noteCorpus.key(i), scratch);
      if (score) hits.push_back({static_cast<std::int64_t>(i), *score + noteBaseScores[i], noteModified[i]});
    }
    hits = best(std::move(hits), limit, before);
  }
  std::vector<QuickOpenResult> results;
  results.reserve(hits.size());
  for (const auto& hit : hits) {
    results.push_back({QuickOpenTarget::note(noteIds[hit.index]), QuickOpenResult::Kind::note, noteTitles[hit.index],
                       noteArchived[hit.index] ? std::optional<std::string>("Archive") : std::nullopt, std::nullopt,
                       hit.score});
  }
  return results;
}

std::vector<QuickOpenResult> QuickOpen::results(std::string_view typed, std::int64_t limit,
                                                std::string_view locale) const {
  if (limit < 1) return {};
  QuickOpenQuery query = QuickOpenQuery::parse(typed);
  std::vector<QuickOpenResult> results;
  switch (query.kind) {
    case QuickOpenQuery::Kind::notes:
      return noteResults(query.text, limit);
    case QuickOpenQuery::Kind::tags:
      results = tags.ranked(query.text, limit);
      break;
    case QuickOpenQuery::Kind::templates:
      results = templates.ranked(query.text, limit);
      break;
    case QuickOpenQuery::Kind::locations: {
      if (auto offer = specialSearchOffer(query.text, locale)) results.push_back(std::move(*offer));
      for (auto& ranked : locations.ranked(query.text, limit)) results.push_back(std::move(ranked));
      if (static_cast<std::int64_t>(results.size()) > limit) results.erase(results.begin() + limit, results.end());
      break;
    }
  }
  auto remaining = limit - static_cast<std::int64_t>(results.size());
  if (remaining > 0) {
    for (auto& note : noteResults(unicode::trimmed(typed), remaining)) results.push_back(std::move(note));
  }
  return results;
}

}  // namespace ravo
