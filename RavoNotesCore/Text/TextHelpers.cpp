#include "RavoNotesCore/Text/TextHelpers.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {

bool isWordScalar(char32_t scalar) {
  if (scalar < 0x80) {
    return (scalar >= U'a' && scalar <= U'z') || (scalar >= U'A' && scalar <= U'Z') ||
           (scalar >= U'0' && scalar <= U'9');
  }
  UChar32 c = static_cast<UChar32>(scalar);
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isCJKScalar(char32_t scalar) {
  struct Block {
    char32_t first;
    char32_t last;
  };
  static constexpr Block blocks[] = {
      {0x2E80, 0x2FDF}, {0x3040, 0x30FF}, {0x31F0, 0x31FF}, {0x3400, 0x4DBF},
      {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0xFF66, 0xFF9F}, {0x20000, 0x3FFFF},
  };
  for (const Block& block : blocks) {
    if (scalar >= block.first && scalar <= block.last) return true;
  }
  return false;
}

std::optional<int> indexOfScalarSequence(std::u32string_view pattern, std::u32string_view scalars, int start) {
  if (pattern.empty() || start < 0) return std::nullopt;
  if (static_cast<std::size_t>(start) + pattern.size() > scalars.size()) return std::nullopt;
  std::size_t found = scalars.find(pattern, static_cast<std::size_t>(start));
  if (found == std::u32string_view::npos) return std::nullopt;
  return static_cast<int>(found);
}

std::u32string collapsingWhitespace(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  bool pendingSpace = false;
  for (char32_t c : text) {
    if (isWhitespaceScalar(c)) {
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out.push_back(U' ');
    pendingSpace = false;
    out.push_back(c);
  }
  return out;
}

std::string collapsingWhitespaceToUtf8(std::u32string_view text) {
  // Measured first, so the result is sized once and written through a pointer.
  auto encodedLength = [](char32_t c) -> std::size_t {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : (c < 0x10000 || c > 0x10FFFF) ? 3 : 4;
  };
  std::size_t length = 0;
  bool pendingSpace = false;
  for (char32_t c : text) {
    if (isWhitespaceScalar(c)) {
      pendingSpace = length > 0;
      continue;
    }
    length += (pendingSpace ? 1 : 0) + encodedLength(c);
    pendingSpace = false;
  }
  std::string out(length, '\0');
  char* to = out.data();
  bool written = false;
  pendingSpace = false;
  for (char32_t c : text) {
    if (isWhitespaceScalar(c)) {
      pendingSpace = written;
      continue;
    }
    if (pendingSpace) *to++ = ' ';
    pendingSpace = false;
    written = true;
    if (c < 0x80) {
      *to++ = static_cast<char>(c);
    } else {
      const std::size_t size = encodedLength(c);
      const std::string encoded = unicode::fromScalars(std::u32string_view(&c, 1));
      std::copy_n(encoded.data(), size, to);
      to += size;
    }
  }
  return out;
}

std::string collapsingWhitespace(std::string_view text) {
  return collapsingWhitespaceToUtf8(unicode::scalars(text));
}

bool isEffectivelyEmptyLine(std::u32string_view s, int start, int end) {
  if (start < 0) start = 0;
  if (end > static_cast<int>(s.size())) end = static_cast<int>(s.size());
  int i = start;
  while (i < end && isWhitespaceScalar(s[i])) ++i;
  if (i >= end) return true;
  if (s[i] == U'*' || s[i] == U'+' || s[i] == U'-') {
    ++i;
  } else if (s[i] >= U'0' && s[i] <= U'9') {
    while (i < end && s[i] >= U'0' && s[i] <= U'9') ++i;
    if (i >= end || (s[i] != U'.' && s[i] != U')')) return false;
    ++i;
  } else {
    return false;
  }
  if (i >= end) return true;  // a marker at the very end
  if (!isWhitespaceScalar(s[i])) return false;
  while (i < end && isWhitespaceScalar(s[i])) ++i;
  if (i + 2 < end && s[i] == U'[' && (s[i + 1] == U' ' || s[i + 1] == U'x' || s[i + 1] == U'X') && s[i + 2] == U']') {
    i += 3;
  }
  while (i < end && isWhitespaceScalar(s[i])) ++i;
  return i >= end;
}

}  // namespace ravo
