#pragma once
// The texts to highlight for a parsed query.
#include <string>
#include <vector>

#include "RavoNotesCore/Search/SearchExpr.h"

namespace ravo::SearchCompiler {

// Every term and phrase text, and every tag as "#" and its path as typed, in
// the order met walking the expression depth first; each text once. Negated
// parts and special searches add nothing.
[[nodiscard]] std::vector<std::string> highlightTerms(const SearchExpr& expr);

}  // namespace ravo::SearchCompiler
