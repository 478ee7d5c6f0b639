#include "RavoNotes/LibraryModel/NoteHistory.h"

#include <algorithm>

namespace ravo {

NoteHistory::NoteHistory(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

std::optional<std::string> NoteHistory::current() const {
  if (!position_) return std::nullopt;
  return entries_[*position_];
}

void NoteHistory::visit(std::string_view id) {
  if (position_ && entries_[*position_] == id) return;
  if (position_) entries_.resize(*position_ + 1);
  entries_.emplace_back(id);
  if (entries_.size() > capacity_) entries_.erase(entries_.begin(), entries_.end() - capacity_);
  position_ = entries_.size() - 1;
}

std::optional<std::string> NoteHistory::goBack(const std::function<bool(const std::string&)>& where) {
  if (!position_) return std::nullopt;
  for (std::size_t i = *position_; i-- > 0;) {
    if (where(entries_[i])) {
      position_ = i;
      return entries_[i];
    }
  }
  return std::nullopt;
}

std::optional<std::string> NoteHistory::goForward(const std::function<bool(const std::string&)>& where) {
  if (!position_) return std::nullopt;
  for (std::size_t i = *position_ + 1; i < entries_.size(); ++i) {
    if (where(entries_[i])) {
      position_ = i;
      return entries_[i];
    }
  }
  return std::nullopt;
}

}  // namespace ravo
