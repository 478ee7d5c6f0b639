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

std::string showControls(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto codePoint = [](unsigned value) { return std::string("\\u00") + kHex[value >> 4] + kHex[value & 0xF]; };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool layout = byte == '\t' || byte == '\n' || byte == '\r';
    if ((byte < 0x20 && !layout) || byte == 0x7F) {
      out += codePoint(byte);
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080-U+009F are C2 followed by 80-9F in UTF-8.
      out += codePoint(static_cast<unsigned char>(text[++i]));
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace ravo::TextEscapes
