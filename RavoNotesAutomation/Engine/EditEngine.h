#pragma once
// The text surgery behind every automated write of a note's text.
//
// The engine adds text at the beginning or end of a note or of one section,
// replaces a section, its preamble, the lead or the whole text, applies a
// batch of find-and-act edits, and tells which attachment links a new text
// would drop. It works on UTF-8 bytes: every offset is a byte offset counted
// from 0, the unit of NoteSections' ranges and findMatches' matches. Every cut
// lies on a line start, a line end or a match boundary, so no result ever
// splits a UTF-8 sequence of its input.
//
// Every function is pure: it returns a new text or throws AutomationError and
// changes nothing. A target passed in must come from resolving an address
// against the same NoteSections value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RavoNotesAutomation/Engine/ByteRange.h"
#include "RavoNotesAutomation/Engine/NoteSections.h"
#include "RavoNotesAutomation/JSON/JSONValue.h"
#include "RavoNotesCore/Model/SettingValues.h"

namespace ravo {

class AutomationError;

// What an edit does with each match.
struct EditAction {
  enum class Kind { replace, insertAfter, insertBefore, remove };
  Kind kind = Kind::remove;
  std::string text;  // unused for remove

  static EditAction replace(std::string text) { return {Kind::replace, std::move(text)}; }
  static EditAction insertAfter(std::string text) { return {Kind::insertAfter, std::move(text)}; }
  static EditAction insertBefore(std::string text) { return {Kind::insertBefore, std::move(text)}; }
  static EditAction remove() { return {Kind::remove, {}}; }

  // Two removals are equal whatever their (unused) text.
  friend bool operator==(const EditAction& a, const EditAction& b) {
    return a.kind == b.kind && (a.kind == Kind::remove || a.text == b.text);
  }
};

struct EditSpec {
  std::string find;
  EditAction action;
  bool all = false;         // every match instead of the first
  bool ignoreCase = false;  // Unicode case-insensitive
  bool word = false;        // whole words only

  friend bool operator==(const EditSpec&, const EditSpec&) = default;
};

enum class InsertPosition { beginning, end };

// A text's bytes with the offsets where its lines start: 0, then just past
// every line feed. A text with k line feeds has k + 1 lines.
struct LineTable {
  std::string_view bytes;  // views the text given to EditEngine::lineStarts
  std::vector<std::int64_t> starts;

  [[nodiscard]] std::size_t count() const { return starts.size(); }
  [[nodiscard]] std::int64_t byteCount() const { return static_cast<std::int64_t>(bytes.size()); }
  // Start of line i + 1, or the byte count for the last line.
  [[nodiscard]] std::int64_t endOf(std::size_t line) const {
    return line + 1 < starts.size() ? starts[line + 1] : byteCount();
  }
};

class EditEngine {
 public:
  EditEngine() = delete;

  // One replacement of a byte range of the text before an edit.
  struct Change {
    ByteRange range;
    std::string insert;
  };
  struct Inserted {
    std::string text;
    std::int64_t offset = 0;  // where the inserted text itself begins
  };
  struct Applied {
    std::string text;
    // (edit index, offset of its first match in the final text), in edit order.
    std::vector<std::pair<std::size_t, std::int64_t>> offsets;
  };

  // The table views `text`, which must outlive it.
  [[nodiscard]] static LineTable lineStarts(std::string_view text);
  // CR LF when the byte before the text's first line feed is a carriage
  // return, else LF.
  [[nodiscard]] static std::string_view lineEnding(const LineTable& lines);
  // The line's bytes without its line feed and a carriage return before it.
  [[nodiscard]] static std::string_view lineBytes(const LineTable& lines, std::size_t line);
  // Start of the first non-blank line that starts within [lower, upper).
  [[nodiscard]] static std::optional<std::int64_t> firstContentLineStart(const LineTable& lines, std::int64_t lower,
                                                                         std::int64_t upper);
  // End (the next line's start, at most upper) of the last non-blank line
  // starting at or after lower and holding a byte before upper.
  [[nodiscard]] static std::optional<std::int64_t> lastContentLineEnd(const LineTable& lines, std::int64_t lower,
                                                                      std::int64_t upper);
  // "[^label]:" after at most three spaces.
  [[nodiscard]] static bool isFootnoteDefinition(const LineTable& lines, std::size_t line);
  // Where text added to the whole note goes: below the title and the tag
  // lines right under it (beginning), or below the last content line, above
  // trailing blank lines, tag lines and footnote definitions (end).
  [[nodiscard]] static std::int64_t insertionOffset(bool atEnd, std::string_view text, const LineTable& lines,
                                                    TagPosition tagPosition);

  // Inserts `content` on lines of its own at the beginning or end of the
  // target (none: the whole note). Never throws.
  [[nodiscard]] static Inserted insert(std::string_view content, InsertPosition position,
                                       const std::optional<NoteSections::Target>& target, const NoteSections& note,
                                       TagPosition tagPosition);
  // Replaces the target (none: the whole text) by `content`, keeping blank
  // lines at the edges unless the content brings its own. Throws usage when a
  // section's new content does not start with a heading of its level, or a
  // preamble's or lead's new content starts with a heading.
  [[nodiscard]] static std::string replaceSection(std::string_view content, const NoteSections& note,
                                                  const std::optional<NoteSections::Target>& target);
  // Applies the edits in order within the target. Throws not_found (nothing
  // applied) when any edit matches nothing.
  [[nodiscard]] static Applied apply(const std::vector<EditSpec>& edits, const NoteSections& note,
                                     const std::optional<NoteSections::Target>& target);

  [[nodiscard]] static Change change(const EditAction& action, ByteRange match);
  // An offset of the text before an edit, in the text after it; `changes`
  // ascending and non-overlapping.
  [[nodiscard]] static std::int64_t mapOffset(std::int64_t offset, const std::vector<Change>& changes);

  // Names of attachments the old text references and the new one does not
  // (compared composed and lower-cased), in old-text order, each once.
  [[nodiscard]] static std::vector<std::string> droppedAttachments(std::string_view oldText, std::string_view newText);
  [[nodiscard]] static AutomationError attachmentsDroppedError(const std::vector<std::string>& names,
                                                               std::string_view hint);
  // Passes when the dropped names and the expected names are the same set;
  // throws attachments_removed otherwise.
  static void confirmDroppedAttachments(const std::vector<std::string>& dropped,
                                        const std::optional<std::vector<std::string>>& expected);

  // The entries of the after record (without "content") that the before
  // record lacks or holds with another value, sorted by key.
  [[nodiscard]] static JSONValue changedFields(const JSONValue& before, const JSONValue& after);

  // The key attachment names are compared by: composed, then lower-cased.
  [[nodiscard]] static std::string attachmentKey(std::string_view name);
};

namespace engine_detail {
// How many times a result had to be repaired as invalid UTF-8 since the
// counter was last reset. Stays 0 unless a cut split a UTF-8 sequence; the
// fuzz target checks it. Per thread.
std::uint64_t& utf8RepairCount();
}  // namespace engine_detail

}  // namespace ravo
