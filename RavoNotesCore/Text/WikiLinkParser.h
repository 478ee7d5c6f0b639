#pragma once
// The wiki link ‘[[target/heading|alias]]’. Positions are scalar indexes into
// one line; ranges are half-open. Pure functions, safe on any thread.
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesCore/Text/NoteMetadata.h"
#include "RavoNotesCore/Text/ScalarRange.h"

namespace ravo {

namespace WikiLinkParser {

struct Link {
  int end = 0;      // position after the closing "]]"
  WikiLinkRef ref;  // target, heading and alias with whitespace collapsed
  std::string display;
  ScalarRange targetRange;                  // target as typed
  std::optional<ScalarRange> headingRange;  // present whenever an unescaped '/' separates a heading
  friend bool operator==(const Link&, const Link&) = default;
};

// The link whose "[[" begins at `start`, or nothing. The caller has checked
// the two '['. A link holds no bracket of either kind.
[[nodiscard]] std::optional<Link> link(int start, std::u32string_view line);

}  // namespace WikiLinkParser

}  // namespace ravo
