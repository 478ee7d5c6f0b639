#pragma once
// The back and forward history of the notes a window focused: note ids in
// order of visit with a current position, at most `capacity` of them (the
// oldest go first). A plain value; equal histories have equal entries and
// position.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo {

class NoteHistory {
 public:
  // A capacity below 1 counts as 1.
  explicit NoteHistory(std::size_t capacity);

  // Nothing when `id` is the current entry; otherwise drops the entries after
  // the current one, appends `id`, drops the oldest beyond the capacity and
  // makes the new entry current.
  void visit(std::string_view id);
  // From the entry before (after) the current one towards the oldest
  // (newest), the first whose id passes `where` becomes current and is
  // returned; none, and no move, when no entry passes.
  std::optional<std::string> goBack(const std::function<bool(const std::string&)>& where);
  std::optional<std::string> goForward(const std::function<bool(const std::string&)>& where);

  [[nodiscard]] const std::vector<std::string>& entries() const { return entries_; }
  // The current entry's index; none while empty.
  [[nodiscard]] std::optional<std::size_t> position() const { return position_; }
  [[nodiscard]] std::optional<std::string> current() const;

  friend bool operator==(const NoteHistory&, const NoteHistory&) = default;

 private:
  std::size_t capacity_;
  std::vector<std::string> entries_;
  std::optional<std::size_t> position_;
};

}  // namespace ravo
