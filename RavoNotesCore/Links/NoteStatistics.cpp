#include "RavoNotesCore/Links/NoteStatistics.h"

#include <unicode/uchar.h>

#include <cmath>

#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TextHelpers.h"

namespace ravo {
namespace {

// Punctuation and symbols neither start nor end a word, so "don't",
// "e-mail" and "foo.bar" are one word each and a lone dash is none.
std::int64_t wordCount(std::string_view piece) {
  std::int64_t count = 0;
  bool inWord = false;
  for (char32_t scalar : unicode::scalars(piece)) {
    if (u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE)) {
      if (inWord) ++count;
      inWord = false;
    } else if (isCJKScalar(scalar)) {
      if (inWord) ++count;
      ++count;
      inWord = false;
    } else if (unicode::isAlphabetic(scalar) || unicode::hasNumericType(scalar)) {
      inWord = true;
    }
  }
  if (inWord) ++count;
  return count;
}

}  // namespace

NoteStatistics NoteStatistics::of(std::string_view text) {
  NoteParser::Builder builder = NoteParser::Builder::parse(text, /*collectSearch=*/true);
  NoteStatistics stats;
  // A search line may itself hold line feeds; every non-empty piece is a paragraph.
  for (const std::string& line : builder.searchLines) {
    for (std::string_view rawPiece : split(line, '\n')) {
      std::string piece = collapsingWhitespace(rawPiece);
      if (piece.empty()) continue;
      ++stats.paragraphs;
      stats.characters += static_cast<std::int64_t>(unicode::graphemeCount(piece));
      stats.words += wordCount(piece);
    }
  }
  return stats;
}

std::int64_t NoteStatistics::readingSeconds() const {
  return std::llround(static_cast<double>(words) * 60.0 / wordsPerMinute);
}

}  // namespace ravo
