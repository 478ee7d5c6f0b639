#pragma once
// How the automation surfaces accept tag names from callers.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravo {

// The tag path of a caller's name: trimmed, every leading and trailing "#"
// removed, trimmed again, normalised. Throws usage "A tag name must not be
// empty" or "Invalid tag name: <name as given>".
[[nodiscard]] std::string validatedTagName(std::string_view name);

// A comma-separated list of tag names: empty entries (also "#" alone)
// dropped, each entry validated. None gives the empty list.
[[nodiscard]] std::vector<std::string> parseTagList(const std::optional<std::string>& text);

// The source and target paths of a rename; throws usage for a reserved
// target name ("idea", "log", "ref") or a target inside the source.
[[nodiscard]] std::pair<std::string, std::string> validateTagRename(std::string_view source, std::string_view target);

}  // namespace ravo
