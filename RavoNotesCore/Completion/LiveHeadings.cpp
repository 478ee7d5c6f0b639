#include "RavoNotesCore/Completion/LiveHeadings.h"

#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo {

std::vector<LiveHeadings::Heading> LiveHeadings::headings(std::string_view noteId, std::optional<std::int64_t> revision,
                                                          std::string_view text) {
  std::lock_guard lock(mutex_);
  if (revision && cached_ && cached_->noteId == noteId && cached_->revision == *revision && cached_->text == text) {
    return cached_->headings;
  }
  std::vector<Heading> found;
  for (const HeadingRef& heading : NoteParser::metadata(text).headings) found.emplace_back(heading.level, heading.text);
  ++parseCount_;
  if (revision) cached_ = Cached{std::string(noteId), *revision, std::string(text), found};
  return found;
}

std::int64_t LiveHeadings::parseCount() const {
  std::lock_guard lock(mutex_);
  return parseCount_;
}

}  // namespace ravo
