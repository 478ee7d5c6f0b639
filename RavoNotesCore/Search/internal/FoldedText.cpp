#include "RavoNotesCore/Search/FoldedText.h"

#include <unordered_map>

#include "RavoNotesCore/Search/Characters.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::search_internal {

FoldedText foldByCharacter(std::string_view text, const std::function<std::string(std::string_view)>& foldNonAscii) {
  FoldedText folded;
  Characters chars(text);
  folded.scalars.reserve(text.size());
  folded.source.reserve(text.size());
  folded.utf16Starts.reserve(chars.count() + 1);
  folded.firstScalars.reserve(chars.count());
  // Notes repeat their characters; folding each distinct one once keeps long
  // non-Latin texts cheap.
  std::unordered_map<std::string_view, std::u32string> cache;
  std::size_t utf16 = 0;
  for (std::size_t index = 0; index < chars.count(); ++index) {
    std::string_view character = chars.at(index);
    folded.utf16Starts.push_back(utf16);
    std::u32string original = unicode::scalars(character);
    folded.firstScalars.push_back(original.empty() ? U'\0' : original.front());
    for (char32_t c : original) utf16 += c > 0xFFFF ? 2 : 1;

    bool ascii = true;
    for (char32_t c : original) ascii = ascii && c < 0x80;
    if (ascii) {
      for (char32_t c : original) {
        folded.scalars.push_back(c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c);
        folded.source.push_back(index);
      }
      continue;
    }
    auto cached = cache.find(character);
    if (cached == cache.end()) cached = cache.emplace(character, unicode::scalars(foldNonAscii(character))).first;
    for (char32_t c : cached->second) {
      folded.scalars.push_back(c);
      folded.source.push_back(index);
    }
  }
  folded.utf16Starts.push_back(utf16);
  return folded;
}

void forEachOccurrence(const std::u32string& haystack, const std::u32string& pattern,
                       const std::function<bool(std::size_t)>& found) {
  if (pattern.empty() || pattern.size() > haystack.size()) return;
  for (std::size_t start = 0; start + pattern.size() <= haystack.size(); ++start) {
    if (haystack.compare(start, pattern.size(), pattern) == 0 && !found(start)) return;
  }
}

}  // namespace ravo::search_internal
