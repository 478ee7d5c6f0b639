#include "RavoNotesCore/Links/NoteHistory.h"

namespace ravo {

std::optional<std::string> NoteHistory::current() const {
  if (!index_) return std::nullopt;
  return entries_[static_cast<std::size_t>(*index_)];
}

void NoteHistory::visit(std::string_view noteId) {
  if (index_) {
    if (entries_[static_cast<std::size_t>(*index_)] == noteId) return;
    entries_.resize(static_cast<std::size_t>(*index_) + 1);
  }
  entries_.emplace_back(noteId);
  if (entries_.size() > static_cast<std::size_t>(capacity_)) {
    entries_.erase(entries_.begin(), entries_.end() - capacity_);
  }
  index_ = static_cast<int>(entries_.size()) - 1;
}

std::optional<std::string> NoteHistory::goBack(const Accepts& accepts) {
  if (!index_) return std::nullopt;
  for (int i = *index_ - 1; i >= 0; --i) {
    if (accepts(entries_[static_cast<std::size_t>(i)])) {
      index_ = i;
      return entries_[static_cast<std::size_t>(i)];
    }
  }
  return std::nullopt;
}

std::optional<std::string> NoteHistory::goForward(const Accepts& accepts) {
  if (!index_) return std::nullopt;
  for (int i = *index_ + 1; i < static_cast<int>(entries_.size()); ++i) {
    if (accepts(entries_[static_cast<std::size_t>(i)])) {
      index_ = i;
      return entries_[static_cast<std::size_t>(i)];
    }
  }
  return std::nullopt;
}

}  // namespace ravo
