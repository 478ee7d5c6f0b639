#pragma once
// The notes that link to a note with a wiki link ("linked") and the notes
// that mention its title in running text without linking ("unlinked"),
// each with the exact places and a short snippet around every place.
//
// Titles, link targets and headings are compared by their title key
// (TitleKey::make). Places count lines after line-ending normalisation and
// Unicode scalars inside a line. Every search runs inside one read of the
// library database, so all its queries see one state. The unlinked search
// never loads every note: the full-text index narrows the candidates, rows
// come 250 at a time, and the scan stops after 1,000 candidates or the
// mention limit.
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Database/ObservationToken.h"
#include "RavoNotesCore/Text/ScalarRange.h"

namespace ravo {

class Database;
class NoteStore;

struct Mention {
  std::string noteId;  // the note holding the mention
  int line = 0;        // 0-based, after line-ending normalisation
  // Scalars of the line. A linked mention starts two scalars before the
  // link's target (at "[[" when the target follows it) and ends with the link.
  ScalarRange range;
  std::string snippet;

  // noteId ":" line ":" range.lowerBound
  [[nodiscard]] std::string id() const;
  friend bool operator==(const Mention&, const Mention&) = default;
};

struct MentioningNote {
  std::string noteId;
  std::string title;
  NoteLocation location = NoteLocation::notes;
  bool isLocked = false;
  bool isReadOnly = false;
  std::vector<Mention> mentions;  // in text order

  // Only a note in the notes, unlocked and writable may have a mention linked.
  [[nodiscard]] bool canLink() const { return location == NoteLocation::notes && !isLocked && !isReadOnly; }
  friend bool operator==(const MentioningNote&, const MentioningNote&) = default;
};

struct Backlinks {
  static constexpr int snippetLength = 120;
  static constexpr int linkedNoteLimit = 200;
  static constexpr int unlinkedMentionLimit = 50;
  static constexpr int candidateScanLimit = 1000;

  std::vector<MentioningNote> linked;  // newest first
  bool linkedTruncated = false;        // more linking notes exist
  std::vector<MentioningNote> unlinked;
  bool unlinkedTruncated = false;  // the search stopped before seeing every candidate
  bool canLink = false;            // the target's title links back to it
  friend bool operator==(const Backlinks&, const Backlinks&) = default;
};

// One place where a title is mentioned in running text.
struct MentionMatch {
  int line = 0;
  std::u32string scalars;  // the whole line
  std::vector<bool> blocked;
  std::string visibleText;
  int start = 0;
  int end = 0;
};

namespace MentionSearch {
// The places in `text` (line endings already normalised) where `title`
// appears as a whole word, case-insensitively, with the title's key, outside
// code, links and other markup; in line order, then position order, never
// overlapping. Ideographs and kana need no word boundary; a title that
// begins (ends) with a scalar that is no word scalar gets no boundary check
// on that side. Pure; safe on any thread.
[[nodiscard]] std::vector<MentionMatch> mentionMatches(std::string_view title, std::string_view text);

// The backlinks of note `noteId` inside the caller's read. A missing note or
// an empty title gives the empty value. Throws database and decoding errors.
[[nodiscard]] Backlinks backlinks(Database& db, std::string_view noteId, int linkedLimit, int unlinkedLimit);
}  // namespace MentionSearch

// The same in one read of the store's database. Throws database errors.
[[nodiscard]] Backlinks backlinks(const NoteStore& store, std::string_view noteId,
                                  int linkedLimit = Backlinks::linkedNoteLimit,
                                  int unlinkedLimit = Backlinks::unlinkedMentionLimit);

// The standard limits, computed on a thread of its own; the future holds the
// result or the error. The store is copied and kept until the work ends.
[[nodiscard]] std::future<Backlinks> backlinksInBackground(const NoteStore& store, std::string noteId);

// Calls onChange (on the writing thread, no arguments) after every committed
// write through this store's database that changed rows of `note`, until the
// token is cancelled or destroyed. Writes of other processes are not seen.
// onError is kept for observers that can fail; this one never calls it.
[[nodiscard]] ObservationToken observeNoteWrites(const NoteStore& store,
                                                 std::function<void(const std::exception_ptr&)> onError,
                                                 std::function<void()> onChange);

}  // namespace ravo
