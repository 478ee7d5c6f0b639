#include "RavoNotesCore/Text/JSONString.h"

#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {

void appendJSONString(std::string& out, std::string_view text, JSONStringStyle style) {
  std::string repaired;
  if (!unicode::isValidUtf8(text)) {
    if (style.invalid == JSONStringStyle::InvalidUTF8::writeEmpty) {
      out += "\"\"";
      return;
    }
    repaired = unicode::fromScalars(unicode::scalars(text));
    text = repaired;
  }
  const bool shortControls = style.controls == JSONStringStyle::ControlEscapes::shortForBackspaceAndFormFeed;
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '/':
        out += "\\/";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\b':
        if (shortControls) {
          out += "\\b";
          continue;
        }
        break;
      case '\f':
        if (shortControls) {
          out += "\\f";
          continue;
        }
        break;
      default:
        break;
    }
    if (c < 0x20) {
      out += "\\u00";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
}

std::string jsonString(std::string_view text, JSONStringStyle style) {
  std::string out;
  out.reserve(text.size() + 2);
  appendJSONString(out, text, style);
  return out;
}

}  // namespace ravo
