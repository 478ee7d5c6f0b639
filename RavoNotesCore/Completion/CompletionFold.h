#pragma once
// The one form in which editor completion compares what the user typed with
// tag paths, note titles, headings and emoji names: letter case and runs of
// whitespace never matter, and for text that is not plain ASCII neither do
// diacritical marks. Pure; safe on any thread.
#include <string>
#include <string_view>
#include <vector>

namespace ravo::CompletionFold {

// True when any byte is 0x80 or more; stops at the first such byte.
[[nodiscard]] bool containsNonASCII(std::string_view text);

// Whitespace collapsed, then lower-cased when the result is ASCII, else
// case-folded and stripped of diacritics without a locale.
[[nodiscard]] std::string fold(std::string_view text);

// The words of a folded text: the pieces between characters that are
// neither letters nor numbers, empty pieces dropped.
[[nodiscard]] std::vector<std::string> words(std::string_view folded);

// True when some word of the folded text has the folded query as a prefix.
[[nodiscard]] bool someWordStartsWith(std::string_view folded, std::string_view foldedQuery);

// The key by which two texts name the same note or heading (accents kept):
// whitespace collapsed, NFC, case folded without a locale, NFC again.
[[nodiscard]] std::string titleKey(std::string_view text);

}  // namespace ravo::CompletionFold
