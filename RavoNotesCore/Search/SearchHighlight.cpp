#include "RavoNotesCore/Search/SearchHighlight.h"

#include <algorithm>

namespace ravo::SearchCompiler {
namespace {

void collect(const SearchExpr& expr, std::vector<std::string>& out) {
  auto add = [&](std::string text) {
    if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(std::move(text));
  };
  switch (expr.kind) {
    case SearchExpr::Kind::term:
    case SearchExpr::Kind::phrase:
      add(expr.text);
      break;
    case SearchExpr::Kind::tag:
      add("#" + expr.text);
      break;
    case SearchExpr::Kind::and_:
    case SearchExpr::Kind::or_:
      for (const SearchExpr& member : expr.children) collect(member, out);
      break;
    case SearchExpr::Kind::special:
    case SearchExpr::Kind::not_:
      break;
  }
}

}  // namespace

std::vector<std::string> highlightTerms(const SearchExpr& expr) {
  std::vector<std::string> terms;
  collect(expr, terms);
  return terms;
}

}  // namespace ravo::SearchCompiler
