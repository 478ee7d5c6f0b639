#include "RavoNotesCore/Search/Characters.h"

#include <algorithm>

#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::search_internal {

namespace {
bool isAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}
}  // namespace

Characters::Characters(std::string_view text) : text_(text) {
  // Pure ASCII text has one character per byte except for CR LF pairs, which
  // form one character; that case is common enough to skip the break iterator.
  if (isAscii(text)) {
    bounds_.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (i > 0 && text[i] == '\n' && text[i - 1] == '\r') continue;
      bounds_.push_back(i);
    }
    bounds_.push_back(text.size());
    return;
  }
  bounds_ = unicode::graphemeBoundaries(text);
}

bool Characters::isBoundary(std::size_t bytes) const {
  return std::binary_search(bounds_.begin(), bounds_.end(), bytes);
}

std::size_t Characters::charactersBefore(std::size_t bytes) const {
  return static_cast<std::size_t>(std::upper_bound(bounds_.begin(), bounds_.end(), bytes) - bounds_.begin()) - 1;
}

bool Characters::hasPrefix(std::string_view prefix) const {
  return text_.substr(0, prefix.size()) == prefix && isBoundary(prefix.size());
}

bool Characters::hasSuffix(std::string_view suffix) const {
  return suffix.size() <= text_.size() && text_.substr(text_.size() - suffix.size()) == suffix &&
         isBoundary(text_.size() - suffix.size());
}

bool isWhitespaceCharacter(std::string_view character) {
  if (character.empty()) return false;
  unsigned char first = static_cast<unsigned char>(character.front());
  if (first < 0x80) return first == ' ' || (first >= 0x09 && first <= 0x0D);
  std::u32string scalars = unicode::scalars(character.substr(0, std::min<std::size_t>(4, character.size())));
  return !scalars.empty() && unicode::isWhitespace(scalars.front());
}

}  // namespace ravo::search_internal
