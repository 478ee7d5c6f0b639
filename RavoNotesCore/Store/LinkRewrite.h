#pragma once
// Wiki links follow a note's title and headings.
//
// A link ‘[[Title/Heading|alias]]’ finds its note by the title key of its
// target and a heading by the heading key. When a note's title changes, or
// exactly one of its headings is renamed, WikiLinkRewrites::rewriteWikiLinks
// rewrites the links that pointed to the old name in every other note (and
// the note's own links into itself). Callers keep the LinkTargetState of a
// note from before an edit and compare it with the state after it; they keep
// the LinkRewriteResult to offer undo and redo.
//
// Plain values; safe to copy between threads.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Database/DatabaseDate.h"

namespace ravo {

// What links into one note depend on.
struct LinkTargetState {
  std::string title;
  std::vector<std::string> headings;    // texts in document order
  std::vector<int> headingLevels;       // 1 to 6, parallel to `headings`
  std::vector<int> emptyHeadingLevels;  // levels of headings with empty text (not in `headings`)
  Date modifiedAt{};

  LinkTargetState() = default;
  // Parses the text with the note parser.
  LinkTargetState(std::string_view text, Date modifiedAt);
  // The fields directly; without levels every heading has level 1.
  LinkTargetState(std::string title, std::vector<std::string> headings, std::optional<std::vector<int>> headingLevels,
                  std::vector<int> emptyHeadingLevels, Date modifiedAt);

  // The title key followed by the key of each heading. Two states with the
  // same change key never lead to a rewrite.
  [[nodiscard]] std::vector<std::string> changeKey() const;

  friend bool operator==(const LinkTargetState&, const LinkTargetState&) = default;
};

// What one rewrite changes in the links it meets.
struct WikiLinkRewriteRule {
  struct HeadingRename {
    std::string oldKey;   // the heading key affected links carry
    std::string newText;  // the heading as the note now has it
    friend bool operator==(const HeadingRename&, const HeadingRename&) = default;
  };
  std::optional<std::string> targetKey;  // title key of the links to change; none: no link by title changes
  std::optional<std::string> newTitle;   // none: the title did not change
  std::optional<HeadingRename> heading;
  bool sameNote = false;  // the text is the target note's own: links with an empty target take part

  friend bool operator==(const WikiLinkRewriteRule&, const WikiLinkRewriteRule&) = default;
};

// The outcome of one rewrite, kept by the caller for undo and redo.
struct LinkRewriteResult {
  std::vector<std::string> changedNoteIds;   // written, in ascending id order
  std::vector<std::string> skippedLocked;    // ascending ids
  std::vector<std::string> skippedReadOnly;  // ascending ids
  std::vector<std::string> skippedUnsaved;   // listed by the caller in `skipping`
  bool deferred = false;                     // nothing written: a note to change was in `deferringIfTouching`
  std::map<std::string, std::string> previousTexts;
  std::map<std::string, std::string> rewrittenTexts;

  [[nodiscard]] bool didChange() const { return !changedNoteIds.empty(); }
  friend bool operator==(const LinkRewriteResult&, const LinkRewriteResult&) = default;
};

}  // namespace ravo
