#pragma once
// WikiLinkRewrites: wiki links following a note's renamed title or heading
// (LinkRewrite.h says how), and the undo and redo of such a rewrite, written
// through a NoteStore (its guard and change notification included).
//
// Thread-safety: as the store's; a WikiLinkRewrites holds a copy of the store.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Store/LinkRewrite.h"
#include "RavoNotesCore/Store/NoteStore.h"

namespace ravo {

class WikiLinkRewrites {
 public:
  explicit WikiLinkRewrites(NoteStore store) : store_(std::move(store)) {}

  // The state of the stored note, or none when there is no such note (one read).
  [[nodiscard]] std::optional<LinkTargetState> linkTargetState(std::string_view id) const;
  // Rewrites, in one write, the links that pointed to the note `id` under its
  // `previous` title or renamed heading. Notes in `skipping` are left alone
  // and reported; a note in `deferringIfTouching` that would change makes
  // the call write nothing and report `deferred`. Throws StoreError
  // (noteNotFound, noteLocked, revisionConflict),
  // NotePrivacyError::cleanupPending and DatabaseError; all or nothing.
  LinkRewriteResult rewriteWikiLinks(std::string_view id, const LinkTargetState& previous,
                                     const std::set<std::string>& skipping,
                                     const std::set<std::string>& deferringIfTouching, Date now) const;
  // Write the other text of each note still holding the expected one; the
  // ids written, in order. Notes edited since are left out.
  std::vector<std::string> undoLinkRewrite(const LinkRewriteResult& result, Date now) const;
  std::vector<std::string> redoLinkRewrite(const LinkRewriteResult& result, Date now) const;

 private:
  NoteStore store_;
};

}  // namespace ravo
