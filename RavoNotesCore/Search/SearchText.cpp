#include "RavoNotesCore/Search/SearchText.h"

#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::SearchText {

std::string fold(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii) return unicode::foldCaseAndDiacritics(text);
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace ravo::SearchText
