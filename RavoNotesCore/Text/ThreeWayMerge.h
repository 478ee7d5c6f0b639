#pragma once
// Line-based three-way merge of two concurrent versions of a note's text, and
// the single-edit ChangeSet that turns one text into another.
//
// The merge either succeeds completely or reports a conflict: it never writes
// conflict markers and never returns a partial result. Lines are cut at every
// LF (a CR stays part of its line), compared by their exact bytes, and
// matched against the common base with a shortest edit script (Myers' greedy
// O(ND) search). The search gives up beyond an edit distance of 2000 lines;
// the region it could not match then counts as changed as a whole, so a
// change by the other side inside it is a conflict.
//
// Both operations are pure and may be called from any thread.
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesCore/Text/ChangeSet.h"

namespace ravo {

struct MergeResult {
  // The merged text when the merge is clean; nothing for a conflict.
  std::optional<std::string> text;

  [[nodiscard]] static MergeResult clean(std::string text) { return MergeResult{std::move(text)}; }
  [[nodiscard]] static MergeResult conflict() { return MergeResult{}; }
  [[nodiscard]] bool isClean() const { return text.has_value(); }
  friend bool operator==(const MergeResult&, const MergeResult&) = default;
};

namespace ThreeWayMerge {

// Merges local and remote, which both started from base. When one side equals
// base (or both sides are equal) the other is returned unchanged, byte for
// byte. Otherwise the merged lines are joined with single LFs.
[[nodiscard]] MergeResult merge(std::string_view base, std::string_view local, std::string_view remote);

// The change set from `from` to `to` as one replacement between the common
// prefix and suffix (in UTF-16 units; neither splits a surrogate pair): no
// sections for two empty texts, one retain for two equal texts.
[[nodiscard]] ChangeSet changeSet(std::string_view from, std::string_view to);

}  // namespace ThreeWayMerge
}  // namespace ravo
