#pragma once
// The headings of the note open in one editor, taken from the editor's
// current text and kept for the one text seen last, so the keystrokes typed
// while one link is completed (same text, same revision) parse it once.
// Thread-safe: calls are serialised for their whole length, so two requests
// for one text parse it once.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravo {

class LiveHeadings {
 public:
  using Heading = std::pair<int, std::string>;  // level, text

  // The text's headings in document order. With a revision, a call for the
  // cached note id, revision and an equal text is answered from the cache and
  // any other replaces it; without one the cache is neither used nor changed.
  [[nodiscard]] std::vector<Heading> headings(std::string_view noteId, std::optional<std::int64_t> revision,
                                              std::string_view text);
  [[nodiscard]] std::int64_t parseCount() const;

 private:
  struct Cached {
    std::string noteId;
    std::int64_t revision = 0;
    std::string text;
    std::vector<Heading> headings;
  };
  // Guarded by mutex_.
  mutable std::mutex mutex_;
  std::optional<Cached> cached_;
  std::int64_t parseCount_ = 0;
};

}  // namespace ravo
