#include "RavoNotesCore/Text/TextKeys.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>

#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/TextHelpers.h"

namespace ravo {
namespace {

// Walks the scalars of a UTF-8 text exactly as unicode::scalars decodes them
// (an ill-formed sequence reads as one U+FFFD), giving the byte offset, byte
// length and UTF-16 width of each.
template <typename Visit>
void walkScalars(std::string_view text, Visit visit) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    int units = (c > 0xFFFF) ? 2 : 1;
    if (!visit(static_cast<std::size_t>(start), static_cast<int>(i - start), units)) return;
  }
}

}  // namespace

std::vector<std::string> TitleKey::lookupKeys(std::string_view title) {
  std::string collapsed = TitleKey::make(title);
  if (collapsed.empty()) return {};
  std::string asGiven = CanonicalKey::make(title);
  if (asGiven != collapsed && !asGiven.empty()) return {collapsed, asGiven};
  return {collapsed};
}

std::string TitleKey::make(std::string_view title) {
  return CanonicalKey::make(collapsingWhitespace(title));
}

std::string CanonicalKey::make(std::string_view text) {
  if (text.empty()) return std::string();
  // ASCII is its own NFC form and folds by lowering A-Z alone.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string key(text);
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
  }
  return unicode::nfc(unicode::foldCase(unicode::nfc(text)));
}

bool TextNormalization::identical(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string TextNormalization::normalizeLineEndings(std::string_view text) {
  std::string out(text);
  normalizeLineEndingsInPlace(out);
  return out;
}

void TextNormalization::normalizeLineEndingsInPlace(std::string& text) {
  std::size_t first = text.find('\r');
  if (first == std::string::npos) return;
  std::size_t write = first;
  for (std::size_t read = first; read < text.size(); ++read) {
    char c = text[read];
    if (c == '\r') {
      text[write++] = '\n';
      if (read + 1 < text.size() && text[read + 1] == '\n') ++read;
    } else {
      text[write++] = c;
    }
  }
  text.resize(write);
}

std::string TextOffsetError::description() const {
  return kind == Kind::outOfBounds ? "The text offset is out of bounds." : "The text offset splits a character.";
}

std::int64_t TextOffsets::utf16Length(std::string_view text) {
  std::int64_t units = 0;
  walkScalars(text, [&](std::size_t, int, int width) {
    units += width;
    return true;
  });
  return units;
}

std::int64_t TextOffsets::utf8Offset(std::int64_t utf16, std::string_view text) {
  if (utf16 < 0) throw TextOffsetError(TextOffsetError::Kind::outOfBounds);
  std::int64_t units = 0;
  std::int64_t result = -1;
  bool splits = false;
  walkScalars(text, [&](std::size_t byte, int, int width) {
    if (units == utf16) {
      result = static_cast<std::int64_t>(byte);
      return false;
    }
    if (units + width > utf16) {
      splits = true;
      return false;
    }
    units += width;
    return true;
  });
  if (splits) throw TextOffsetError(TextOffsetError::Kind::splitsScalar);
  if (result >= 0) return result;
  if (units == utf16) return static_cast<std::int64_t>(text.size());
  throw TextOffsetError(TextOffsetError::Kind::outOfBounds);
}

std::int64_t TextOffsets::utf16Offset(std::int64_t utf8, std::string_view text) {
  if (utf8 < 0 || utf8 > static_cast<std::int64_t>(text.size())) {
    throw TextOffsetError(TextOffsetError::Kind::outOfBounds);
  }
  std::int64_t units = 0;
  bool splits = false;
  walkScalars(text, [&](std::size_t byte, int length, int width) {
    auto start = static_cast<std::int64_t>(byte);
    if (start >= utf8) return false;
    if (start + length > utf8) {
      splits = true;
      return false;
    }
    units += width;
    return true;
  });
  if (splits) throw TextOffsetError(TextOffsetError::Kind::splitsScalar);
  return units;
}

bool TextOffsets::isValidUTF16Boundary(std::int64_t offset, std::string_view text) {
  if (offset < 0) return false;
  std::int64_t units = 0;
  bool valid = true;
  bool reached = offset == 0;
  walkScalars(text, [&](std::size_t, int, int width) {
    if (units == offset) {
      reached = true;
      return false;
    }
    if (units + width > offset) {
      reached = true;
      valid = false;  // between the halves of a surrogate pair
      return false;
    }
    units += width;
    return true;
  });
  if (!reached) reached = units == offset;
  return reached && valid;
}

}  // namespace ravo
