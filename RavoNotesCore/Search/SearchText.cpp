#include "RavoNotesCore/Search/SearchText.h"

#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::SearchText {

std::string fold(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string out = ascii ? std::string(text) : unicode::foldCaseAndDiacritics(text);
  for (char& c : out) {
    if (ascii && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The trigram index ends a text at NUL: a separator, folded to a space,
    // keeps every index and every query seeing the same words.
    if (c == '\0') c = ' ';
  }
  return out;
}

}  // namespace ravo::SearchText
