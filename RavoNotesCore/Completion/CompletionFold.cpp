#include "RavoNotesCore/Completion/CompletionFold.h"

#include <algorithm>

#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/TextHelpers.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {

bool CompletionFold::containsNonASCII(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

std::string CompletionFold::fold(std::string_view text) {
  std::string collapsed = collapsingWhitespace(text);
  if (containsNonASCII(collapsed)) return unicode::foldCaseAndDiacritics(collapsed);
  for (char& c : collapsed) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
  }
  return collapsed;
}

std::vector<std::string> CompletionFold::words(std::string_view folded) {
  std::vector<std::string> out;
  std::string current;
  // Characters are split by their first scalar: a letter or number with
  // marks after it stays whole, anything else separates.
  std::vector<std::size_t> bounds = unicode::graphemeBoundaries(folded);
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    std::string_view character = folded.substr(bounds[i], bounds[i + 1] - bounds[i]);
    char32_t first = unicode::scalars(character).front();
    if (unicode::isLetter(first) || unicode::isNumeric(first)) {
      current += character;
    } else if (!current.empty()) {
      out.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

bool CompletionFold::someWordStartsWith(std::string_view folded, std::string_view foldedQuery) {
  for (const std::string& word : words(folded)) {
    if (word.starts_with(foldedQuery)) {
      // A prefix must end on a character boundary of the word.
      std::vector<std::size_t> bounds = unicode::graphemeBoundaries(word);
      if (std::find(bounds.begin(), bounds.end(), foldedQuery.size()) != bounds.end()) return true;
    }
  }
  return false;
}

std::string CompletionFold::titleKey(std::string_view text) {
  return TitleKey::make(text);
}

}  // namespace ravo
