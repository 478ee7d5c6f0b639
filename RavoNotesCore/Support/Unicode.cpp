#include "RavoNotesCore/Support/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <memory>

namespace ravo::unicode {
namespace {

icu::UnicodeString toUnicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toStd(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

const icu::Normalizer2& nfcInstance() {
  UErrorCode status = U_ZERO_ERROR;
  return *icu::Normalizer2::getNFCInstance(status);
}

const icu::Normalizer2& nfdInstance() {
  UErrorCode status = U_ZERO_ERROR;
  return *icu::Normalizer2::getNFDInstance(status);
}

// Decodes one scalar at offset i, advancing i; invalid bytes give U+FFFD.
char32_t next(std::string_view text, std::size_t& i) {
  UChar32 c;
  int32_t index = static_cast<int32_t>(i);
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), c);
  i = static_cast<std::size_t>(index);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    UChar32 c;
    int32_t index = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), c);
    if (c < 0) return false;
    i = static_cast<std::size_t>(index);
  }
  return true;
}

char32_t* decodeScalars(std::string_view text, char32_t* out) {
  // ASCII bytes copy without the decoder.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    if (bytes[i] < 0x80) {
      *out++ = bytes[i++];
    } else {
      *out++ = next(text, i);
    }
  }
  return out;
}

std::u32string scalars(std::string_view text) {
  // Sized for the worst case (one scalar per byte), then cut.
  std::u32string out(text.size(), U'\0');
  out.resize(static_cast<std::size_t>(decodeScalars(text, out.data()) - out.data()));
  return out;
}

void appendScalar(std::string& out, char32_t scalar) {
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
    return;
  }
  if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) scalar = 0xFFFD;
  uint8_t buffer[4];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(buffer, length, 4, static_cast<UChar32>(scalar), error);
  (void)error;  // the scalar was made valid above
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

std::string fromScalars(std::u32string_view text) {
  // Counted first so the string is sized once and written through a pointer.
  std::size_t bytes = 0;
  for (char32_t c : text) bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : (c < 0x10000 || c > 0x10FFFF) ? 3 : 4;
  std::string out(bytes, '\0');
  auto* to = reinterpret_cast<uint8_t*>(out.data());
  for (char32_t c : text) {
    if (c < 0x80) {
      *to++ = static_cast<uint8_t>(c);
      continue;
    }
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(to, length, 4, static_cast<UChar32>(c), error);
    (void)error;  // the scalar was made valid above
    to += length;
  }
  return out;
}

std::u16string toUtf16(std::string_view text) {
  icu::UnicodeString u = toUnicode(text);
  return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), static_cast<std::size_t>(u.length()));
}

std::string fromUtf16(std::u16string_view text) {
  icu::UnicodeString u(reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
  return toStd(u);
}

std::string nfc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = nfcInstance().normalize(toUnicode(text), status);
  return U_SUCCESS(status) ? toStd(out) : std::string(text);
}

std::string nfd(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = nfdInstance().normalize(toUnicode(text), status);
  return U_SUCCESS(status) ? toStd(out) : std::string(text);
}

std::string foldCase(std::string_view text) {
  icu::UnicodeString u = toUnicode(text);
  u.foldCase(U_FOLD_CASE_DEFAULT);
  return toStd(u);
}

std::string removeDiacritics(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString decomposed = nfdInstance().normalize(toUnicode(text), status);
  if (U_FAILURE(status)) return std::string(text);
  icu::UnicodeString kept;
  for (int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
    i += U16_LENGTH(c);
  }
  icu::UnicodeString composed = nfcInstance().normalize(kept, status);
  return U_SUCCESS(status) ? toStd(composed) : toStd(kept);
}

std::string foldCaseAndDiacritics(std::string_view text) {
  return removeDiacritics(foldCase(text));
}

std::string lowercased(std::string_view text) {
  icu::UnicodeString u = toUnicode(text);
  u.toLower(icu::Locale::getRoot());
  return toStd(u);
}

std::string uppercased(std::string_view text) {
  icu::UnicodeString u = toUnicode(text);
  u.toUpper(icu::Locale::getRoot());
  return toStd(u);
}

std::vector<std::size_t> graphemeBoundaries(std::string_view text) {
  std::vector<std::size_t> result;
  if (text.empty()) {
    result.push_back(0);
    return result;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status) || !it) {
    if (ut) utext_close(ut);
    for (std::size_t i = 0; i <= text.size(); ++i) result.push_back(i);
    return result;
  }
  it->setText(ut, status);
  for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next()) {
    result.push_back(static_cast<std::size_t>(p));
  }
  utext_close(ut);
  if (result.empty() || result.back() != text.size()) result.push_back(text.size());
  return result;
}

std::size_t graphemeCount(std::string_view text) {
  return graphemeBoundaries(text).size() - 1;
}

std::string prefixGraphemes(std::string_view text, std::size_t count) {
  std::vector<std::size_t> bounds = graphemeBoundaries(text);
  if (count + 1 >= bounds.size()) return std::string(text);
  return std::string(text.substr(0, bounds[count]));
}

std::size_t utf16Offset(std::string_view text, std::size_t utf8Offset) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < text.size() && i < utf8Offset) {
    std::size_t start = i;
    char32_t c = next(text, i);
    if (i > utf8Offset && start < utf8Offset) {
      // utf8Offset splits this sequence: it counts as the sequence's start.
      return units;
    }
    units += c > 0xFFFF ? 2 : 1;
  }
  return units;
}

std::size_t utf8OffsetFromUtf16(std::string_view text, std::size_t utf16Offset) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    char32_t c = next(text, i);
    std::size_t width = c > 0xFFFF ? 2 : 1;
    if (units + width > utf16Offset) return start;
    units += width;
  }
  return text.size();
}

std::size_t scalarCount(std::string_view text) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    next(text, i);
    ++count;
  }
  return count;
}

bool isScalarBoundary(std::string_view text, std::size_t offset) {
  if (offset == 0 || offset >= text.size()) return offset <= text.size();
  return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

bool isWhitespace(char32_t scalar) {
  return u_isUWhiteSpace(static_cast<UChar32>(scalar));
}

bool isNewline(char32_t scalar) {
  switch (scalar) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

bool isLetter(char32_t scalar) {
  return u_isalpha(static_cast<UChar32>(scalar));
}

bool isNumeric(char32_t scalar) {
  int8_t type = u_charType(static_cast<UChar32>(scalar));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool isNonspacingMark(char32_t scalar) {
  return u_charType(static_cast<UChar32>(scalar)) == U_NON_SPACING_MARK;
}

bool isAlphanumeric(char32_t scalar) {
  int8_t type = u_charType(static_cast<UChar32>(scalar));
  switch (type) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool isAlphabetic(char32_t scalar) {
  return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_ALPHABETIC);
}

bool hasNumericType(char32_t scalar) {
  return u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::string trimmed(std::string_view text) {
  auto blank = [](char32_t c) { return isWhitespace(c) || isNewline(c); };
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t i = begin;
    if (!blank(next(text, i))) break;
    begin = i;
  }
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    if (!blank(next(text, i))) end = i;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace ravo::unicode
