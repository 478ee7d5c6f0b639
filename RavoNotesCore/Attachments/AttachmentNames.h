#pragma once
// Naming of attachment files: making any wished name fit for a note's folder,
// and the sequence of free-name candidates used when a name is taken.
#include <cstdint>
#include <string>
#include <string_view>

namespace ravo::attachments {

// Turns any wished name into one fit for an attachment folder: "/" and ":"
// become "-", characters below U+0020 and U+007F are removed, leading dots and
// spaces are dropped, tabs and space separators are trimmed from both ends, an
// empty result becomes "file", and a result over 200 UTF-8 bytes is shortened
// by whole characters of its stem, keeping the extension (or, when even the
// extension is too long, cut to its first 32 characters). Trailing dots stay.
// Never fails.
[[nodiscard]] std::string usableName(std::string_view wished);

// The k-th candidate for a name (k >= 1): the name itself for 1, otherwise
// its stem, " ", k and its extension ("photo 2.jpg", "notes 2").
[[nodiscard]] std::string freeNameCandidate(std::string_view name, std::int64_t k);

}  // namespace ravo::attachments
