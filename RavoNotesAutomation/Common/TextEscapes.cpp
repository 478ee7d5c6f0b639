#include "RavoNotesAutomation/Common/TextEscapes.h"

namespace ravo::TextEscapes {

// The escaped characters are all ASCII, and UTF-8 never uses ASCII bytes inside
// a multi-byte sequence, so walking bytes is walking scalars here.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    char next = text[i + 1];
    switch (next) {
      case 'n':
        out += '\n';
        ++i;
        break;
      case 'r':
        out += '\r';
        ++i;
        break;
      case 't':
        out += '\t';
        ++i;
        break;
      case '\\':
        out += '\\';
        ++i;
        break;
      default:
        out += '\\';  // the next character is copied on the next turn
    }
  }
  return out;
}

}  // namespace ravo::TextEscapes
