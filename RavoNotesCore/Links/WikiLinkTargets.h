#pragma once
// Where a followed wiki link leads, creating the target note when no note
// has the link's title; the note imported from Bear under an external id;
// and the wiki-link text that points at one heading of a note.
//
// Titles and headings are compared by their title key (TitleKey::make).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "RavoNotesCore/Database/DatabaseDate.h"

namespace ravo {

class NoteStore;
class Workspace;

struct WikiLinkTarget {
  std::string noteId;
  std::optional<std::int64_t> headingIndex;  // 0-based among the note's headings; none when none asked or matched
  bool created = false;                      // the note was created by this call
  std::optional<std::int64_t> caretOffset;   // a created note only: UTF-16 units, the end of its title line
  friend bool operator==(const WikiLinkTarget&, const WikiLinkTarget&) = default;
};

enum class HeadingLinkFailure {
  untitled,     // the title is empty after collapsing whitespace
  repeated,     // an earlier heading has the same key, so a link would reach that one
  unspellable,  // an empty heading, or a link text that does not read back as this title and heading
};

namespace WikiLinkTargets {

// The newest live note whose title key equals the title's, or none. One read.
[[nodiscard]] std::optional<std::string> noteIdForWikiTitle(const NoteStore& store, std::string_view title);
// The ordinal of the note's first heading with the heading's key, or none. One read.
[[nodiscard]] std::optional<std::int64_t> headingIndex(const NoteStore& store, std::string_view noteId,
                                                       std::string_view heading);

// The note (and heading) a followed link leads to. An empty title is a link
// into `from` (an empty `from` throws StoreError::noteNotFound). When no
// note has the title, a note "# " + title (with its tags' and the
// workspace's tag tokens on a second line) is created; the lookup is made
// again inside the creating write, so two windows or processes following
// one missing link make one note. Throws StoreError and database errors; a
// failure after the creation leaves the created note in place.
[[nodiscard]] WikiLinkTarget resolveOrCreate(const NoteStore& store, std::string_view title,
                                             const std::optional<std::string>& heading, std::string_view from,
                                             const std::optional<Workspace>& workspace, Date now);

// The library's note imported from Bear under that id, or none. One read.
[[nodiscard]] std::optional<std::string> noteIdForBearId(const NoteStore& store, std::string_view bearId);

// "[[" + title ("/" written "\/") + "/" + heading + "]]", whitespace
// collapsed in both, when it reads back as exactly that title and heading
// and no earlier heading has the heading's key. Pure.
[[nodiscard]] std::variant<std::string, HeadingLinkFailure> headingLink(
    std::string_view title, std::string_view heading, const std::vector<std::string>& earlierHeadings);

}  // namespace WikiLinkTargets
}  // namespace ravo
