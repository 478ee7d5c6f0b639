#pragma once
// Tags: ‘#work’, nested ‘#work/clients/acme’, and the closed form that may
// hold spaces, ‘#multi word#’. Finds the tags of one line outside the
// positions the inline scanner masks, and normalises tag paths. Positions are
// scalar indexes into one line. Pure functions, safe on any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Text/ScalarRange.h"

namespace ravo::TagScanner {

// The most levels a tag path has. Every level of a tag is a tag of its own,
// so a deeper path would cost the square of its length to index and list;
// text that would make a deeper path is no tag.
inline constexpr std::size_t maxDepth = 64;

struct Match {
  ScalarRange range;  // from the '#' to the end of the name as typed (closed form: through the closing '#')
  std::string name;   // normalised path, without '#', in the case and form typed
  friend bool operator==(const Match&, const Match&) = default;
};

// The tags of a line, in order, duplicates included (never one of more than
// maxDepth levels). `mask` holds one flag
// per scalar (the inline scan's mask); `inTableRow` makes '|' end a tag.
[[nodiscard]] std::vector<Match> matches(std::u32string_view line, const std::vector<bool>& mask, bool inTableRow);

// The tag names of a line of text scanned on its own.
[[nodiscard]] std::vector<std::string> tags(std::string_view line);

// Components split at '/', each trimmed with inner whitespace runs made one
// space, empty ones dropped, joined with '/'. No case or Unicode folding.
[[nodiscard]] std::string normalizedPath(std::u32string_view path);
[[nodiscard]] std::string normalizedPath(std::string_view path);

// Every prefix path, shortest first: ‘a/b/c’ gives ‘a’, ‘a/b’, ‘a/b/c’.
[[nodiscard]] std::vector<std::string> ancestorPaths(std::string_view path);

// Whitespace, '"', ! # ' ( ) * , . ; < = > ? [ \ ] ` { } ~ and non-ASCII punctuation.
[[nodiscard]] bool isTerminator(char32_t scalar);

// The position of the '#' that closes a closed-form tag opened at `start`.
[[nodiscard]] std::optional<int> closedTagEnd(std::u32string_view line, int start, const std::vector<bool>& mask,
                                              bool inTableRow);

}  // namespace ravo::TagScanner
