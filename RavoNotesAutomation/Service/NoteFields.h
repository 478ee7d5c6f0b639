#pragma once
// Small pieces every note listing of the automation surfaces uses: the
// location filter, the field-list parser and the timestamp text of records.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo {

enum class LocationFilter { notes, trash, archive, all };

[[nodiscard]] std::string_view rawValue(LocationFilter filter);
// None gives notes; "notes", "trash", "archive", "all" (exact) give theirs.
// Throws AutomationError usage "Invalid location: <text>" otherwise.
[[nodiscard]] LocationFilter parseLocationFilter(const std::optional<std::string>& text);

// The key of a listing's tag filter: the value without white space, line
// breaks and "#" at either end, normalised as a tag path (kept as it is when
// it is no valid tag), then made a tag key. None for no value or when
// nothing remains.
[[nodiscard]] std::optional<std::string> tagFilterKey(const std::optional<std::string>& value);

// The three field lists a command declares.
struct FieldLists {
  std::vector<std::string> defaultFields;
  std::vector<std::string> allFields;
  std::vector<std::string> extraFields;
};

// The field names to print: the defaults for none or nothing but commas and
// blanks; otherwise the named fields in order without repeats, "all"
// standing for every name of allFields. Throws AutomationError usage
// "Unknown field: ..." for a name of neither list.
[[nodiscard]] std::vector<std::string> parseFieldList(const std::optional<std::string>& text, const FieldLists& fields);

// "yyyy-MM-ddTHH:mm:ssZ" in UTC, seconds rounded down, year padded to four
// digits.
[[nodiscard]] std::string isoTimestamp(std::chrono::system_clock::time_point date);

}  // namespace ravo
