#pragma once
// Quick open: the matching core (a flat store of candidate keys,
// QuickOpen::Corpus, a 64-bit pre-filter and the fuzzy score of one key) and
// the snapshot of notes, tags, sections, searches and templates it ranks
// (loaded and ranked in RavoNotesCore/Matching/QuickOpenSnapshot.cpp).
//
// Keys are folded with SearchText::fold before they are added; a typed query
// is folded the same way and stripped of whitespace (queryScalars), so
// "Wiki Links" searches as "wikilinks". Everything works on Unicode scalars.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Database/Calendar.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Library/Workspace.h"
#include "RavoNotesCore/Matching/FuzzyScore.h"
#include "RavoNotesCore/Matching/QuickOpenResult.h"

namespace ravo {

struct QuickOpen {
  // All keys of one kind of candidate, concatenated into one scalar array so
  // that ranking decodes nothing. Key k occupies scalars[starts[k] ..< starts[k + 1]].
  class Corpus {
   public:
    // Adds one key given as UTF-8 (invalid bytes read as U+FFFD); an empty
    // key adds an empty range with mask 0.
    void append(std::string_view key);

    [[nodiscard]] std::size_t count() const { return masks_.size(); }
    [[nodiscard]] std::u32string_view key(std::size_t index) const {
      return std::u32string_view(scalars_).substr(static_cast<std::size_t>(starts_[index]),
                                                  static_cast<std::size_t>(starts_[index + 1] - starts_[index]));
    }
    // The pre-filter: a key whose mask lacks a bit of the query's mask cannot
    // hold every query scalar and is not scored.
    [[nodiscard]] bool mayContain(std::size_t index, std::uint64_t queryMask) const {
      return (queryMask & ~masks_[index]) == 0;
    }

    [[nodiscard]] const std::u32string& scalars() const { return scalars_; }
    [[nodiscard]] const std::vector<std::int64_t>& starts() const { return starts_; }
    [[nodiscard]] const std::vector<std::uint64_t>& masks() const { return masks_; }
    // The longest key in scalars; 0 while the corpus is empty.
    [[nodiscard]] std::int64_t maxLength() const { return maxLength_; }

    friend bool operator==(const Corpus&, const Corpus&) = default;

   private:
    std::u32string scalars_;
    std::vector<std::int64_t> starts_{0};
    std::vector<std::uint64_t> masks_;
    std::int64_t maxLength_ = 0;
  };

  // The working memory of one ranking pass over one corpus: five rows as wide
  // as its longest key (at least 1). Allocated once per pass, reused for every
  // key; one pass at a time per Scratch.
  class Scratch {
   public:
    explicit Scratch(const Corpus& corpus);
    [[nodiscard]] std::int64_t width() const { return width_; }
    [[nodiscard]] std::span<std::int64_t> cells() { return cells_; }

   private:
    std::int64_t width_;
    std::vector<std::int64_t> cells_;
  };

  // Bit (v mod 64) set for every scalar value v.
  [[nodiscard]] static std::uint64_t mask(std::u32string_view scalars);

  // The text without its White_Space scalars.
  [[nodiscard]] static std::string removingWhitespace(std::string_view text);

  // A typed query as the scorer takes it: folded with SearchText::fold, then
  // without whitespace.
  [[nodiscard]] static std::u32string queryScalars(std::string_view typed);

  // The score of `query` against one key, or nothing when the query is no
  // subsequence of it; 0 for an empty query. The same scorer as fuzzyScore.
  [[nodiscard]] static std::optional<std::int64_t> score(std::u32string_view query, std::u32string_view key,
                                                         std::int64_t width, std::span<std::int64_t> scratch) {
    return fuzzyScore(query, key, static_cast<std::ptrdiff_t>(width), scratch);
  }
  [[nodiscard]] static std::optional<std::int64_t> score(std::u32string_view query, std::u32string_view key,
                                                         Scratch& scratch) {
    return score(query, key, scratch.width(), scratch.cells());
  }

  // ---- The snapshot behind the quick-open panel ----
  //
  // load() reads, in the read the caller holds, every note (not trashed,
  // deleted or a template), tag, offered sidebar section, special search and
  // template, and prepares their match keys; results() ranks them for each
  // keystroke without touching the database. A loaded QuickOpen is never
  // changed and may be ranked from several threads at once.

  static constexpr std::int64_t defaultLimit = 50;

  // The targets of one kind: ready results (score 0, in insertion order),
  // their keys and, per key, the index of the result that owns it.
  struct Entries {
    std::vector<QuickOpenResult> results;
    Corpus corpus;
    std::vector<std::int64_t> owners;

    void append(QuickOpenResult result, const std::vector<std::string>& keys);
    // The results whose best key matches, best first, ties in insertion
    // order; with an empty query every result with a key, score 0.
    [[nodiscard]] std::vector<QuickOpenResult> ranked(std::string_view query, std::int64_t limit) const;
  };

  // Index-aligned per note, in the load order (most recently modified first).
  std::vector<std::string> noteIds;
  std::vector<std::string> noteTitles;
  std::vector<double> noteModified;  // julian day
  std::vector<bool> noteArchived;
  std::vector<std::int64_t> noteBaseScores;
  Corpus noteCorpus;
  std::vector<std::int64_t> inNotesByRecency;
  std::vector<std::int64_t> archivedByRecency;
  Entries tags;
  Entries locations;
  Entries templates;

  // Throws the database's error; no partial snapshot is returned.
  [[nodiscard]] static QuickOpen load(Database& db, Date now, const Calendar& calendar,
                                      const std::optional<Workspace>& workspace);

  // Ranked results for the typed text, never more than `limit`; `locale`
  // only reads a typed special search. Never fails.
  [[nodiscard]] std::vector<QuickOpenResult> results(std::string_view typed, std::int64_t limit,
                                                     std::string_view locale) const;

  [[nodiscard]] std::vector<QuickOpenResult> noteResults(std::string_view query, std::int64_t limit) const;
  [[nodiscard]] static std::optional<QuickOpenResult> specialSearchOffer(std::string_view text,
                                                                         std::string_view locale);
  // A section or search name and the other spellings of its special search,
  // folded.
  [[nodiscard]] static std::vector<std::string> keys(std::string_view name);
  // "@today", "@todo", "@untagged", "@locked", "@pinned" and "@" + each
  // offered search name.
  [[nodiscard]] static const std::set<std::string>& listedSpecialSearches();
};

}  // namespace ravo
