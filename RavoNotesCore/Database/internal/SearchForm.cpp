#include "RavoNotesCore/Database/internal/SearchForm.h"

#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {

std::string searchForm(std::string_view text) {
  bool ascii = true;
  for (unsigned char c : text) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (!ascii) return unicode::foldCaseAndDiacritics(text);
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

}  // namespace ravo
