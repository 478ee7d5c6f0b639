#pragma once
// The back and forward list of the notes visited in one window. A plain
// value its owner keeps and changes on one thread; it knows only note ids,
// and the caller's predicate decides which entries may still be shown when
// moving (entries of notes that are gone stay in the list and are stepped
// over).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo {

class NoteHistory {
 public:
  static constexpr int defaultCapacity = 100;
  using Accepts = std::function<bool(const std::string& noteId)>;

  // A capacity below 1 becomes 1.
  explicit NoteHistory(int capacity = defaultCapacity) : capacity_(capacity < 1 ? 1 : capacity) {}

  [[nodiscard]] int capacity() const { return capacity_; }
  // Oldest first; an id may occur more than once.
  [[nodiscard]] const std::vector<std::string>& entries() const { return entries_; }
  [[nodiscard]] std::optional<int> index() const { return index_; }
  [[nodiscard]] std::optional<std::string> current() const;
  [[nodiscard]] bool canGoBack() const { return index_ && *index_ > 0; }
  [[nodiscard]] bool canGoForward() const { return index_ && *index_ + 1 < static_cast<int>(entries_.size()); }

  // Visiting the current note changes nothing (the forward entries stay);
  // any other id drops the forward entries, is appended, and the oldest
  // entries beyond the capacity go.
  void visit(std::string_view noteId);
  // The nearest older (newer) entry that `accepts`; the history moves there
  // and returns it. Nothing, and no change, when none is accepted.
  std::optional<std::string> goBack(const Accepts& accepts);
  std::optional<std::string> goForward(const Accepts& accepts);

  friend bool operator==(const NoteHistory&, const NoteHistory&) = default;

 private:
  int capacity_;
  std::vector<std::string> entries_;
  std::optional<int> index_;
};

}  // namespace ravo
