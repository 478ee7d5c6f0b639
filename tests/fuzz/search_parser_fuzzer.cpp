// Any query parses; the parse keeps its bounds, survives its JSON form, and
// its highlight terms can be located in the query text itself.
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "RavoNotesCore/Search/SearchExprJSON.h"
#include "RavoNotesCore/Search/SearchHighlight.h"
#include "RavoNotesCore/Search/SearchOffsets.h"
#include "RavoNotesCore/Search/SearchParser.h"

namespace {

std::size_t operands(const ravo::SearchExpr& expr) {
  switch (expr.kind) {
    case ravo::SearchExpr::Kind::and_:
    case ravo::SearchExpr::Kind::or_: {
      std::size_t count = 0;
      for (const ravo::SearchExpr& member : expr.children) count += operands(member);
      return count;
    }
    default:
      return 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const locales[] = {"en_US", "de_DE", "ja_JP", "ko_KR", "ru_RU", "zh_Hans_CN", "ar_EG", "x-bad"};
  if (size == 0) return 0;
  std::string_view locale = locales[data[0] % (sizeof locales / sizeof *locales)];
  std::string_view query(reinterpret_cast<const char*>(data) + 1, size - 1);

  ravo::SearchExpr expr = ravo::SearchParser::parse(query, locale);
  if (operands(expr) > ravo::SearchParser::maxOperands) std::abort();

  nlohmann::json json = ravo::toJSON(expr);
  if (ravo::searchExprFromJSON(nlohmann::json::parse(json.dump()), locale) != expr) std::abort();

  std::vector<std::string> terms = ravo::SearchCompiler::highlightTerms(expr);
  std::vector<ravo::SearchOffsets::SourceRange> ranges = ravo::SearchOffsets::sourceRanges(terms, query);
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (ranges[i].lowerBound >= ranges[i].upperBound) std::abort();
    if (i > 0 && ranges[i].lowerBound < ranges[i - 1].upperBound) std::abort();
  }
  (void)ravo::SearchOffsets::firstMatch(terms, query);
  return 0;
}
