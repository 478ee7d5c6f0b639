#include "RavoNotesCore/Search/SearchExpr.h"

namespace ravo {

std::string_view rawValue(TagMode mode) {
  switch (mode) {
    case TagMode::withDescendants:
      return "withDescendants";
    case TagMode::exact:
      return "exact";
    case TagMode::subtagsOnly:
      return "subtagsOnly";
  }
  return {};
}

std::optional<TagMode> tagModeFromRawValue(std::string_view raw) {
  for (TagMode mode : {TagMode::withDescendants, TagMode::exact, TagMode::subtagsOnly}) {
    if (rawValue(mode) == raw) return mode;
  }
  return std::nullopt;
}

SearchExpr SearchExpr::term(std::string text) {
  SearchExpr expr;
  expr.kind = Kind::term;
  expr.text = std::move(text);
  return expr;
}

SearchExpr SearchExpr::phrase(std::string text) {
  SearchExpr expr;
  expr.kind = Kind::phrase;
  expr.text = std::move(text);
  return expr;
}

SearchExpr SearchExpr::tag(std::string path, TagMode mode) {
  SearchExpr expr;
  expr.kind = Kind::tag;
  expr.text = std::move(path);
  expr.mode = mode;
  return expr;
}

SearchExpr SearchExpr::specialSearch(SpecialSearch special) {
  SearchExpr expr;
  expr.kind = Kind::special;
  expr.special = special;
  return expr;
}

SearchExpr SearchExpr::not_(SearchExpr operand) {
  SearchExpr expr;
  expr.kind = Kind::not_;
  expr.children.push_back(std::move(operand));
  return expr;
}

SearchExpr SearchExpr::and_(std::vector<SearchExpr> members) {
  SearchExpr expr;
  expr.kind = Kind::and_;
  expr.children = std::move(members);
  return expr;
}

SearchExpr SearchExpr::or_(std::vector<SearchExpr> members) {
  SearchExpr expr;
  expr.kind = Kind::or_;
  expr.children = std::move(members);
  return expr;
}

bool operator==(const SearchExpr& a, const SearchExpr& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case SearchExpr::Kind::term:
    case SearchExpr::Kind::phrase:
      return a.text == b.text;
    case SearchExpr::Kind::tag:
      return a.text == b.text && a.mode == b.mode;
    case SearchExpr::Kind::special:
      return a.special == b.special;
    case SearchExpr::Kind::not_:
    case SearchExpr::Kind::and_:
    case SearchExpr::Kind::or_:
      return a.children == b.children;
  }
  return false;
}

namespace {
void describe(const SearchExpr& expr, std::string& out) {
  auto quoted = [&](const std::string& text) {
    out += '"';
    out += text;
    out += '"';
  };
  auto list = [&](const char* name) {
    out += name;
    out += '(';
    for (std::size_t i = 0; i < expr.children.size(); ++i) {
      if (i > 0) out += ", ";
      describe(expr.children[i], out);
    }
    out += ')';
  };
  switch (expr.kind) {
    case SearchExpr::Kind::term:
      out += "term ";
      quoted(expr.text);
      break;
    case SearchExpr::Kind::phrase:
      out += "phrase ";
      quoted(expr.text);
      break;
    case SearchExpr::Kind::tag:
      out += "tag ";
      quoted(expr.text);
      out += ' ';
      out += rawValue(expr.mode);
      break;
    case SearchExpr::Kind::special:
      out += "special " + expr.special.canonical();
      break;
    case SearchExpr::Kind::not_:
      list("not");
      break;
    case SearchExpr::Kind::and_:
      list("and");
      break;
    case SearchExpr::Kind::or_:
      list("or");
      break;
  }
}
}  // namespace

std::string SearchExpr::debugDescription() const {
  std::string out;
  describe(*this, out);
  return out;
}

}  // namespace ravo
