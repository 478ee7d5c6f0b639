#pragma once
// The text side of the store's tag and link edits: pure functions over note
// texts and tag paths that read and write nothing. The store's writes are
// built on them; the tool and the tests call them directly. Texts are
// expected with LF line endings unless a function says otherwise. All are
// safe on any thread. Errors: StoreError::invalidTag where a function says so.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RavoNotesCore/Model/SettingValues.h"
#include "RavoNotesCore/Store/LinkRewrite.h"

namespace ravo::NoteTextEdits {

struct TagToken {
  std::string name;   // the path's normal form: components trimmed, inner blanks collapsed, empty ones dropped
  std::string token;  // "#name", or "#name#" when the name needs the closed form
};
struct WorkspaceRef {
  std::string path;
  std::string key;
};
// The normal form and token of a tag path as a user wrote it; none when the
// path is empty or cannot be written as exactly one tag.
[[nodiscard]] std::optional<TagToken> validTagToken(std::string_view path);
// The same, throwing StoreError::invalidTag with the path as given.
[[nodiscard]] TagToken tagToken(std::string_view path);
[[nodiscard]] std::vector<std::string> newNoteTagTokens(const std::vector<std::string>& carrying,
                                                        const std::vector<std::string>& extraTags,
                                                        const std::optional<WorkspaceRef>& workspace);
[[nodiscard]] std::string addingTagLine(std::string_view line, std::string_view text, TagPosition position);
[[nodiscard]] std::int64_t titleLineEndOffset(std::string_view text);
// The text without the tag occurrences whose tag name passes the test; none
// when no occurrence passed.
[[nodiscard]] std::optional<std::string> removingTagOccurrences(
    std::string_view text, const std::function<bool(std::string_view tagName)>& test);
// Lower-case hex SHA-256 of the text with its line endings made line feeds.
[[nodiscard]] std::string textHash(std::string_view text);
// The folded key of a tag path's normal form (the `tag.pathKey` form).
[[nodiscard]] std::string tagKey(std::string_view path);

// Where `path` lands when `from` is renamed to `to`; none when it is not
// below `from` (components compared whole, by key). Pure.
[[nodiscard]] std::optional<std::string> renamedTagPath(std::string_view path, std::string_view from,
                                                        std::string_view to);
[[nodiscard]] bool isRenameIntoOwnSubtree(std::string_view oldPath, std::string_view newPath);
// `path` (normalised) re-rooted at `to` when its first `depth` components
// have the key `underKey`; else none. Pure.
[[nodiscard]] std::optional<std::string> renamedPath(std::string_view path, std::string_view underKey, int depth,
                                                     std::string_view to);

// Maps a tag path to its new path, or none when the path is unaffected.
using TagRename = std::function<std::optional<std::string>(std::string_view tagPath)>;

// The text with every renamed tag occurrence rewritten (LF line endings);
// none when the function renames no occurrence. Throws invalidTag when no
// written form reads back with the expected tags.
[[nodiscard]] std::optional<std::string> rewriteTagOccurrences(std::string_view text, const TagRename& rename);

// The text without the occurrences of the tag with that key or below it;
// none when it has none.
[[nodiscard]] std::optional<std::string> textRemovingTag(std::string_view text, std::string_view key);

// (old, new) texts of the one heading renamed between the lists, or none.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> renamedHeading(const std::vector<std::string>& from,
                                                                                const std::vector<std::string>& to);
// The text with the links the rule affects rewritten (LF line endings), or
// none when no link changed. Pure.
[[nodiscard]] std::optional<std::string> rewritingWikiLinks(std::string_view text, const WikiLinkRewriteRule& rule);

struct PinSplit {
  std::vector<std::string> pinnable;
  std::vector<std::string> skipped;
};
// Pins whose tag (or a descendant of it) the text carries, and the rest; order and repeats kept.
[[nodiscard]] PinSplit pinnableTags(const std::vector<std::string>& pins, std::string_view text);
// One '#' dropped from each end, path-normalised, then folded like `tag.pathKey`.
[[nodiscard]] std::string tagPinKey(std::string_view pin);

}  // namespace ravo::NoteTextEdits
