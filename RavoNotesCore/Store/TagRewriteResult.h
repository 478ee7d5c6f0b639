#pragma once
// TagRewriteResult: what a tag rename, a tag delete or a note type change did
// to the library, and everything needed to take it back.
//
// Renaming or deleting a tag edits the text of every note that carries it
// (tags live in the texts), then brings the tag rows, note pins and workspace
// rows in line. The operation records the texts it replaced and the state of
// the affected tag subtrees as read at the start of its write; the caller
// keeps the value (for example as an undo action's payload) and hands it to
// NoteStore::undoTagRewrite. It is held in memory only, never stored or sent.
//
// A plain value; compared field by field.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Library/Workspace.h"

namespace ravo {

struct TagRewriteResult {
  // One row of table `tag` as a rewrite sees it.
  struct TagRowState {
    std::string key;  // pathKey
    std::string displayPath;
    std::optional<std::string> iconName;
    bool isPinned = false;
    bool hadNotes = false;  // at least one note_tag row refers to the tag
    friend bool operator==(const TagRowState&, const TagRowState&) = default;
  };
  // One row of table `note_pin`, by the pinned tag's key.
  struct NotePinState {
    std::string noteId;
    std::string tagKey;
    friend bool operator==(const NotePinState&, const NotePinState&) = default;
  };

  std::vector<std::string> changedNoteIds;     // notes whose rewritten text was stored, in processing order
  std::vector<std::string> skippedLocked;      // would have been edited, but locked
  std::vector<std::string> skippedReadOnly;    // would have been edited, but read-only (and not locked)
  std::vector<std::string> skippedNotApplied;  // the requested note type would not take effect
  bool didChange = false;
  std::map<std::string, std::string> previousTexts;         // note id -> text at the start of the write
  std::map<std::string, std::string> rewrittenTexts;        // note id -> text as stored
  std::vector<std::string> subtreeKeys;                     // roots of the subtrees recorded for undo
  std::vector<TagRowState> previousTagRows;                 // their tag rows, in key order
  std::vector<NotePinState> previousNotePins;               // pins on their tags, by note id, then key
  std::vector<Workspace::RecentRow> previousWorkspaceRows;  // their workspace rows, in key order

  // True when one of `subtreeKeys` is the key or an ancestor of it (k covers
  // x when x == k or x begins with k + "/"). Always false for a result
  // without subtree keys (a note type change).
  [[nodiscard]] bool covers(std::string_view key) const;

  friend bool operator==(const TagRewriteResult&, const TagRewriteResult&) = default;
};

// Whether `key` covers `x`: x equals key, or x begins with key followed by "/".
[[nodiscard]] bool tagKeyCovers(std::string_view key, std::string_view x);

}  // namespace ravo
