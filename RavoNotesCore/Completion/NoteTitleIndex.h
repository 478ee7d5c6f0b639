#pragma once
// The titles of the library's notes, ready for note completion on every
// keystroke: each title folded once (CompletionFold::fold) into UTF-8 bytes
// with the byte offsets where its words start.
//
// The list is rebuilt only when the note table's fingerprint (row count and
// largest modifiedAt) changed or invalidate() was called, and a rebuild folds
// only titles that are new or changed. A change that keeps both the count
// and the largest modifiedAt (a lock that keeps the date, say) is seen only
// after invalidate(); the environment calls it after locking and unlocking.
//
// Thread-safe: entries() may run on several threads at once and invalidate()
// on any; the lock is held only to copy and store the state, never while
// reading or folding. A rebuild that overlapped an invalidate() is returned
// but not kept.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "RavoNotesCore/Database/DatabaseDate.h"

namespace ravo {

class Database;

class NoteTitleIndex {
 public:
  struct Entry {
    std::string id;
    std::string title;  // as stored
    bool archived = false;
    std::string key;                      // the folded title, UTF-8
    std::vector<std::size_t> wordStarts;  // byte offsets in key, ascending, all above 0
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  struct Folded {
    std::string title;
    std::string key;
    std::vector<std::size_t> wordStarts;
    friend bool operator==(const Folded&, const Folded&) = default;
  };

  struct Fingerprint {
    std::int64_t count = 0;
    std::optional<Date> modified;  // none for an empty table
    friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
  };

  // The live notes with a title, most recently modified first; of several
  // notes with one title key only the newest (then the greatest id). Runs
  // inside the caller's read transaction. Throws database errors, and
  // CancellationError when `stop` is requested (checked every 1,024 rows);
  // the index keeps what it had then.
  // The list is shared, not copied: a keystroke on an unchanged library
  // costs one cheap query.
  [[nodiscard]] std::shared_ptr<const std::vector<Entry>> entries(Database& db, std::stop_token stop = {});
  // The next entries() rebuilds, even when the table looks unchanged.
  void invalidate();

  [[nodiscard]] static Folded fold(std::string_view title);

  // How many titles the last rebuilds folded (for tests of the reuse).
  [[nodiscard]] std::int64_t foldCount() const;

 private:
  struct Cache {
    Fingerprint fingerprint;
    std::uint64_t generation = 0;
    std::shared_ptr<const std::vector<Entry>> entries;
  };

  // Guarded by mutex_.
  mutable std::mutex mutex_;
  std::uint64_t generation_ = 0;
  std::optional<Cache> cache_;
  std::shared_ptr<const std::map<std::string, Folded>> folded_ = std::make_shared<std::map<std::string, Folded>>();
  std::int64_t foldCount_ = 0;
};

}  // namespace ravo
