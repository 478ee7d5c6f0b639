#include "RavoNotesCore/Support/Strings.h"

#include <unicode/uchar.h>

namespace ravo {

namespace {

template <typename Part>
std::string joinedParts(std::span<const Part> parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string joined(std::span<const std::string> parts, std::string_view separator) {
  return joinedParts(parts, separator);
}

std::string joined(std::span<const std::string_view> parts, std::string_view separator) {
  return joinedParts(parts, separator);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::vector<std::string_view> splitLines(std::string_view text) {
  return split(text, '\n');
}

bool isNonASCIIWhitespaceScalar(char32_t scalar) {
  return u_isUWhiteSpace(static_cast<UChar32>(scalar));
}

std::string replacedAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace ravo
