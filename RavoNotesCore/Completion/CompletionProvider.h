#pragma once
// Suggestions for the web editor while the user types a tag, the target of
// a wiki link or its heading part. All matching is on folded text
// (CompletionFold), so case, runs of whitespace and, outside plain ASCII,
// diacritics never matter. Ranking is by tiers: whole or prefix matches
// first, then word starts, then anywhere, then letters in order.
//
// A provider is a small value; copies share its title index and live
// headings. It may be used from any thread and by several requests at once;
// every read is one read transaction of the library database. Database
// errors pass to the caller unchanged.
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Completion/LiveHeadings.h"
#include "RavoNotesCore/Completion/NoteTitleIndex.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/EditorBridge/BridgeRecords.h"

namespace ravo {

class CompletionProvider {
 public:
  static constexpr std::size_t limit = 50;

  explicit CompletionProvider(AppDatabase db);

  // The title index rebuilds on the next note completion (after notes were
  // locked or unlocked, say).
  void invalidateCaches();

  // Tags carried by a live note other than the source, best first.
  [[nodiscard]] std::vector<CompletionItem> tags(std::string_view query, std::string_view sourceNoteId) const;
  // Titles that can be written as a plain wiki link, the source note left
  // out; archived notes after the others of their tier. Throws
  // CancellationError when `stop` is requested (checked every 1,024 entries).
  [[nodiscard]] std::vector<CompletionItem> notes(std::string_view query, std::string_view sourceNoteId,
                                                  std::stop_token stop = {}) const;
  // Headings of the note the title names (the source note for a blank
  // title, from `sourceText` when given) that a link can reach.
  [[nodiscard]] std::vector<CompletionItem> headings(std::string_view noteTitle, std::string_view query,
                                                     std::string_view sourceNoteId,
                                                     const std::optional<std::string>& sourceText,
                                                     std::optional<std::int64_t> sourceRevision) const;
  // A tag's path key to the symbol shown for it, for every tag.
  [[nodiscard]] std::map<std::string, std::string> tagIconMap() const;

  [[nodiscard]] const NoteTitleIndex& titleIndex() const { return *titles_; }
  [[nodiscard]] const LiveHeadings& liveHeadings() const { return *liveHeadings_; }

 private:
  // Constant after construction; the pointees guard themselves.
  AppDatabase db_;
  std::shared_ptr<NoteTitleIndex> titles_;
  std::shared_ptr<LiveHeadings> liveHeadings_;
};

}  // namespace ravo
