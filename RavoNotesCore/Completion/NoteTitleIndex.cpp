#include "RavoNotesCore/Completion/NoteTitleIndex.h"

#include <unordered_set>

#include "RavoNotesCore/Attachments/AttachmentSourceGuard.h"
#include "RavoNotesCore/Completion/CompletionFold.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {
namespace {

constexpr std::int64_t kCancellationStride = 1024;

bool isTitleWordScalar(char32_t scalar) {
  return unicode::isAlphabetic(scalar) || unicode::hasNumericType(scalar);
}

std::size_t utf8Length(char32_t scalar) {
  return scalar < 0x80 ? 1 : scalar < 0x800 ? 2 : scalar < 0x10000 ? 3 : 4;
}

}  // namespace

NoteTitleIndex::Folded NoteTitleIndex::fold(std::string_view title) {
  Folded folded{std::string(title), CompletionFold::fold(title), {}};
  std::size_t offset = 0;
  bool previousIsWord = false;
  for (char32_t scalar : unicode::scalars(folded.key)) {
    bool isWord = isTitleWordScalar(scalar);
    if (isWord && !previousIsWord && offset > 0) folded.wordStarts.push_back(offset);
    previousIsWord = isWord;
    offset += utf8Length(scalar);
  }
  return folded;
}

std::shared_ptr<const std::vector<NoteTitleIndex::Entry>> NoteTitleIndex::entries(Database& db, std::stop_token stop) {
  std::optional<Row> row = db.fetchOne("SELECT count(*), max(modifiedAt) FROM note INDEXED BY note_on_modifiedAt");
  Fingerprint current;
  if (row) {
    current.count = row->get<std::int64_t>(0);
    if (!(*row)[1].isNull()) current.modified = row->get<Date>(1);
  }

  std::uint64_t startGeneration = 0;
  std::shared_ptr<const std::map<std::string, Folded>> previous;
  {
    std::lock_guard lock(mutex_);
    if (cache_ && cache_->fingerprint == current && cache_->generation == generation_) return cache_->entries;
    startGeneration = generation_;
    previous = folded_;
  }

  auto list = std::make_shared<std::vector<Entry>>();
  auto folds = std::make_shared<std::map<std::string, Folded>>();
  std::unordered_set<std::string> seenKeys;
  std::int64_t rowNumber = 0;
  std::int64_t folded = 0;
  db.forEach(
      "SELECT id, title, titleKey, location = 'archive' FROM note WHERE "
      "titleKey != '' AND location != 'trash' AND deletedAt IS NULL"
      "\nORDER BY modifiedAt DESC, id DESC",
      {}, [&](const Row& r) {
        ++rowNumber;
        if (rowNumber % kCancellationStride == 0 && stop.stop_requested()) throw CancellationError();
        if (!seenKeys.insert(r.get<std::string>(2)).second) return;
        std::string id = r.get<std::string>(0);
        std::string title = r.get<std::string>(1);
        auto reuse = previous->find(id);
        Folded fold = reuse != previous->end() && reuse->second.title == title
                          ? reuse->second
                          : (++folded, NoteTitleIndex::fold(title));
        list->push_back(Entry{id, title, r.get<bool>(3), fold.key, fold.wordStarts});
        folds->emplace(std::move(id), std::move(fold));
      });

  std::lock_guard lock(mutex_);
  folded_ = std::move(folds);
  foldCount_ += folded;
  if (generation_ == startGeneration) cache_ = Cache{current, startGeneration, list};
  return list;
}

void NoteTitleIndex::invalidate() {
  std::lock_guard lock(mutex_);
  ++generation_;
}

std::int64_t NoteTitleIndex::foldCount() const {
  std::lock_guard lock(mutex_);
  return foldCount_;
}

}  // namespace ravo
