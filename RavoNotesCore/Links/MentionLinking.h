#pragma once
// Turns one unlinked mention of a note's title, as the mention search found
// it, into a wiki link to that note inside the mentioning note: one guarded
// write of the library that re-reads everything it relies on and updates
// with a revision check, so a concurrent edit ends in a revision conflict
// rather than lost text.
#include <string>
#include <string_view>

#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Links/Backlinks.h"
#include "RavoNotesCore/Store/LinkRewrite.h"
#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class NoteStore;

class MentionLinkError : public Error {
 public:
  enum class Kind {
    titleNotLinkable,   // the title is empty or cannot be written as a plain wiki link back to it
    stale,              // the mention is no longer at that place
    notEditable,        // the mentioning note is archived, trashed, locked or read-only
    resolvesElsewhere,  // a link with the title would open another note, or none
    sameNote,           // the mention lies in the target itself
  };
  explicit MentionLinkError(Kind kind) : kind(kind) {}
  [[nodiscard]] std::string description() const override;
  friend bool operator==(const MentionLinkError& a, const MentionLinkError& b) { return a.kind == b.kind; }
  Kind kind;
};

// Replaces the mention's range with "[[" + title ("/" written "\/") + "]]"
// in the mentioning note and returns the previous and rewritten texts for
// undo. Throws MentionLinkError, StoreError (a missing note, a locked one, a
// revision conflict), NotePrivacyError for a pending lock transition, and
// database errors; nothing is written then.
LinkRewriteResult linkMention(const NoteStore& store, const Mention& mention, std::string_view targetNoteId, Date now);

}  // namespace ravo
