#pragma once
// The steps the store's tag rewrites, undos and deletions are made of, each
// inside the caller's write transaction (no guard, no notification). Only
// the store's own files use them.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Store/TagRewriteResult.h"

namespace ravo::store_detail {

// The ids in first-seen order without repeats.
[[nodiscard]] std::vector<std::string> uniqueIDs(const std::vector<std::string>& ids);

struct TagCarriers {
  std::vector<Note> editable;         // neither locked nor read-only, by id
  std::vector<std::string> locked;    // ids
  std::vector<std::string> readOnly;  // ids of read-only notes that are not locked
};
[[nodiscard]] std::vector<TagRewriteResult::TagRowState> tagRowStates(Database& db);
[[nodiscard]] TagRewriteResult captureTagRewriteState(const std::vector<std::string>& keys,
                                                      const std::vector<TagRewriteResult::TagRowState>& rows,
                                                      Database& db);
// Every note, in any location, carrying the tag or one below it.
[[nodiscard]] TagCarriers notesCarryingTag(std::string_view key, Database& db);
// Stores one rewritten text against the revision in `note` and records it.
void storeRewrittenText(std::string_view text, const Note& note, Date now, bool preservingModifiedDate,
                        TagRewriteResult& into, Database& db);
[[nodiscard]] bool tagRewriteDidChange(const TagRewriteResult& result, Database& db);

// Gives each listed note its previous text back when its text is still
// byte for byte the rewritten one; the restored ids, in order.
std::vector<std::string> restoreRewrittenTexts(const std::vector<std::string>& noteIds,
                                               const std::map<std::string, std::string>& rewrittenTexts,
                                               const std::map<std::string, std::string>& previousTexts, Date now,
                                               Database& db);

// Drops the tags no note carries and no note is pinned in.
void deleteUnusedTags(Database& db);

}  // namespace ravo::store_detail
