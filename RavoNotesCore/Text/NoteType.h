#pragma once
// Note types: an idea, a log entry or a reference, written in a note as the
// tag "#idea", "#log" or "#ref" and read back from its tags. NoteTypeText
// edits a text so that it carries a given type (or none) with as small a
// change as possible. Pure functions, safe on any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo {

enum class NoteType { idea, log, reference };

namespace NoteTypes {
inline constexpr std::array<NoteType, 3> allCases = {NoteType::idea, NoteType::log, NoteType::reference};
// "idea", "log", "reference": the stored and encoded form.
[[nodiscard]] std::string_view rawValue(NoteType type);
// "idea", "log", "ref": the tag written in notes.
[[nodiscard]] std::string_view tagName(NoteType type);
// "Idea", "Log", "Reference".
[[nodiscard]] std::string_view displayName(NoteType type);
// Exactly the three raw values; "ref" is not one.
[[nodiscard]] std::optional<NoteType> fromRawValue(std::string_view raw);
// The type whose tag name equals the path's tag key; a nested path is none.
[[nodiscard]] std::optional<NoteType> reserved(std::string_view tagPath);
[[nodiscard]] bool isReservedWorkspace(std::string_view path);
// The type of the first path in the list that is a type tag.
[[nodiscard]] std::optional<NoteType> of(const std::vector<std::string>& directTags);
}  // namespace NoteTypes

namespace NoteTypeText {
// The text carrying `type` (or no type): the first type tag is rewritten in
// place, the others removed; a note without one gets the tag on a line of
// its own after a blank line. CR LF line ends are kept.
[[nodiscard]] std::string setting(std::optional<NoteType> type, std::string_view text);
// setting(), when the result really reads back as that type; else nothing.
[[nodiscard]] std::optional<std::string> settingIfEffective(std::optional<NoteType> type, std::string_view text);

struct Change {
  std::int64_t from = 0;  // UTF-16 offsets in the old text
  std::int64_t to = 0;
  std::string expect;  // the old text's from..<to
  std::string text;    // its replacement
  friend bool operator==(const Change&, const Change&) = default;
};
// The one replacement that turns `oldText` into `newText`; nothing when they
// are canonically equivalent.
[[nodiscard]] std::optional<Change> smallestChange(std::string_view oldText, std::string_view newText);
}  // namespace NoteTypeText

}  // namespace ravo
