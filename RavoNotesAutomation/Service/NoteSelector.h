#pragma once
// How an automation caller names one note: by id or by title.
#include <optional>
#include <string>

namespace ravo {

struct NoteSelector {
  enum class Kind { id, title };
  Kind kind = Kind::id;
  std::string text;

  static NoteSelector byId(std::string id) { return {Kind::id, std::move(id)}; }
  static NoteSelector byTitle(std::string title) { return {Kind::title, std::move(title)}; }

  // Exactly one of the two must be present (an empty text counts as
  // present); throws usage otherwise.
  [[nodiscard]] static NoteSelector fromArguments(const std::optional<std::string>& id,
                                                  const std::optional<std::string>& title);

  friend bool operator==(const NoteSelector&, const NoteSelector&) = default;
};

}  // namespace ravo
