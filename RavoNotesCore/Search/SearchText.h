#pragma once
// Search folding: search compares folded text with folded text. The indexer
// folds the searchable columns it writes, the search compiler folds terms and
// phrases, and quick open folds what it compares, all with this one rule.
#include <string>
#include <string_view>

namespace ravo::SearchText {

// Pure ASCII text is lower-cased (A-Z to a-z); any other text is case- and
// diacritic-folded without a locale ("Äpfel" gives "apfel"); NUL becomes a
// space. Thread-safe.
[[nodiscard]] std::string fold(std::string_view text);

}  // namespace ravo::SearchText
