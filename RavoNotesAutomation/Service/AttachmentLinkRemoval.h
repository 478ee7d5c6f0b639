#pragma once
// Removing every link to one attachment from a note's text.
#include <optional>
#include <string>
#include <string_view>

namespace ravo {

// The text without the attachment links whose file name equals `name`
// (compared composed and lower-cased), each removed with the metadata comment
// that follows it; a line left blank by a removal goes with its line break.
// None when the text has no such link. Throws AutomationError internal
// "The link to <name> could not be removed" when a matching link cannot be
// parsed where the note parser found it; the text is then not changed at all.
[[nodiscard]] std::optional<std::string> removingAttachmentLinks(std::string_view name, std::string_view text);

}  // namespace ravo
