#include "RavoNotesCore/Text/internal/Graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <memory>

#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::internal {
namespace {

icu::BreakIterator* characterIterator() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return iterator.get();
}

// Byte offset after the first `count` clusters (text.size() when fewer), and
// how many clusters that covers.
std::pair<std::size_t, std::size_t> advance(std::string_view text, std::size_t count) {
  if (text.empty() || count == 0) return {0, 0};
  // Fast path: between two scalars of the grapheme-break class Other there is
  // always a boundary, so a stretch of them counts one character per scalar.
  {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    std::size_t clusters = 0;
    bool simple = true;
    while (i < length) {
      int32_t start = i;
      UChar32 c;
      U8_NEXT(bytes, i, length, c);
      // Printable ASCII is all of class Other; the lookup is for the rest.
      const bool printableASCII = c >= 0x20 && c < 0x7F;
      if (!printableASCII && (c < 0 || u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) != U_GCB_OTHER)) {
        simple = false;
        break;
      }
      if (clusters == count) return {static_cast<std::size_t>(start), count};
      ++clusters;
    }
    if (simple) return {text.size(), clusters};
  }
  icu::BreakIterator* it = characterIterator();
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (!it || U_FAILURE(status)) {
    if (ut) utext_close(ut);
    std::size_t scalars = utf8ScalarCount(text);
    if (scalars <= count) return {text.size(), scalars};
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) return {i, count};
    }
    return {text.size(), count};
  }
  it->setText(ut, status);
  std::size_t clusters = 0;
  std::size_t end = 0;
  for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) {
    end = static_cast<std::size_t>(p);
    if (++clusters == count) break;
  }
  // Detach the iterator from the text before the text goes away.
  it->setText(icu::UnicodeString());
  utext_close(ut);
  return {end, clusters};
}

}  // namespace

bool isPrepend(char32_t scalar) {
  return u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_PREPEND;
}

std::size_t utf8ScalarCount(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

std::size_t graphemeCountUpTo(std::string_view text, std::size_t limit) {
  return advance(text, limit).second;
}

std::string prefixGraphemes(std::string_view text, std::size_t count) {
  if (utf8ScalarCount(text) <= count) return std::string(text);
  return std::string(text.substr(0, advance(text, count).first));
}

}  // namespace ravo::internal
