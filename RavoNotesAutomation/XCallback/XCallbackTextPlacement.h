#pragma once
// Where add-text and add-file put their text, besides the section-addressed
// editing engine: the section a "header" parameter names, joining text onto
// the last line of the note or of a section, and replacing everything below
// the title. All offsets are UTF-8 byte offsets. Pure functions.
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesAutomation/Engine/NoteSections.h"
#include "RavoNotesCore/Model/SettingValues.h"

namespace ravo::XCallbackTextPlacement {

// The index of the first section whose heading key equals the header with
// its white space collapsed and lower-cased ("#" characters kept as
// written). Throws AutomationError usage "Header not found: <header>".
[[nodiscard]] std::size_t headerSection(std::string_view header, const NoteSections& sections);

// A heading line's comparison form: "#" markers and a closing "#" run after a
// blank dropped, white space collapsed, lower-cased ("## Plans ##" and
// "#   plans" give "plans"; "## C#" gives "c#").
[[nodiscard]] std::string headingKey(std::string_view headingLine);

// The note with `addition` run on at the end of the last body line of the
// target (a section by index, or the whole note), no line break added; none
// when the target has no body line to join onto.
[[nodiscard]] std::optional<std::string> joinOntoLastLine(std::string_view addition,
                                                          const std::optional<std::size_t>& section,
                                                          const NoteSections& sections, TagPosition tagPosition);

// The front matter and title line kept, the rest replaced by `body`.
[[nodiscard]] std::string replaceBelowTitle(std::string_view body, std::string_view text);

}  // namespace ravo::XCallbackTextPlacement
