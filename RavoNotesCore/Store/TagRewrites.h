#pragma once
// TagRewrites: the library-wide tag operations (rename, delete, note types,
// tag icons and pins) and the undo of a rewrite, written through a NoteStore.
//
// Each operation is one write of the store (its guard and change
// notification included); it never edits a locked or read-only note but
// lists it in the result. Errors: StoreError (tagNotFound, invalidTag,
// reservedTagName, tagIntoOwnSubtree, tagNotRoot, noteNotFound, noteLocked,
// revisionConflict), NotePrivacyError::cleanupPending and DatabaseError; any
// error rolls the whole write back.
//
// Thread-safety: as the store's; a TagRewrites holds a copy of the store.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Store/TagRewriteResult.h"
#include "RavoNotesCore/Text/NoteType.h"

namespace ravo {

class TagRewrites {
 public:
  explicit TagRewrites(NoteStore store) : store_(std::move(store)) {}

  TagRewriteResult renameTag(std::string_view path, std::string_view newPath, Date now,
                             bool preservingModifiedDate) const;
  TagRewriteResult deleteTag(std::string_view path, Date now, bool preservingModifiedDate) const;
  // Gives back the texts of the changed notes not edited since and restores
  // the recorded tag rows, pins and workspace rows; the restored ids, in order.
  std::vector<std::string> undoTagRewrite(const TagRewriteResult& result, Date now) const;
  // An absent or empty symbol clears the icon.
  void setTagIcon(std::string_view path, const std::optional<std::string>& symbol) const;
  // Top-level tags only (StoreError::tagNotRoot); unpinning sweeps unused tags.
  void setTagPinned(std::string_view path, bool pinned) const;
  TagRewriteResult setType(std::optional<NoteType> type, const std::vector<std::string>& noteIds, Date now,
                           bool preservingModifiedDate) const;
  // Notes a tag rewrite may edit that carry the tag or one below it, trash excluded (one read).
  [[nodiscard]] std::int64_t noteCount(std::string_view forTag) const;

 private:
  NoteStore store_;
};

}  // namespace ravo
