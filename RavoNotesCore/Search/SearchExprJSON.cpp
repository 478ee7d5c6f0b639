#include "RavoNotesCore/Search/SearchExprJSON.h"

#include <nlohmann/json.hpp>

namespace ravo {

SearchExprDecodingError::SearchExprDecodingError(Kind kind, std::string key, std::string detail)
    : kind(kind), key(std::move(key)), detail(std::move(detail)) {}

std::string SearchExprDecodingError::description() const {
  switch (kind) {
    case Kind::dataCorrupted:
      return detail;
    case Kind::keyNotFound:
      return "no value for key \"" + key + "\"";
    case Kind::invalidValue:
      return "invalid value for key \"" + key + "\": " + detail;
    case Kind::typeMismatch:
      return "wrong type of value for key \"" + key + "\"";
  }
  return detail;
}

nlohmann::json toJSON(const SearchExpr& expr) {
  using Kind = SearchExpr::Kind;
  auto list = [](const std::vector<SearchExpr>& members) {
    nlohmann::json array = nlohmann::json::array();
    for (const SearchExpr& member : members) array.push_back(toJSON(member));
    return array;
  };
  switch (expr.kind) {
    case Kind::term:
      return {{"term", expr.text}};
    case Kind::phrase:
      return {{"phrase", expr.text}};
    case Kind::tag:
      return {{"tag", expr.text}, {"mode", std::string(rawValue(expr.mode))}};
    case Kind::special:
      return {{"special", expr.special.canonical()}};
    case Kind::not_:
      return {{"not", toJSON(expr.operand())}};
    case Kind::and_:
      return {{"and", list(expr.children)}};
    case Kind::or_:
      return {{"or", list(expr.children)}};
  }
  return nlohmann::json::object();
}

namespace {

using Error = SearchExprDecodingError;

const std::string& stringAt(const nlohmann::json& object, const char* key) {
  const nlohmann::json& value = object.at(key);
  if (!value.is_string()) throw Error(Error::Kind::typeMismatch, key, {});
  return value.get_ref<const std::string&>();
}

SearchExpr decode(const nlohmann::json& json, std::string_view locale, int depth) {
  if (depth > maxSearchExprJSONDepth) throw Error(Error::Kind::dataCorrupted, {}, "expression nested too deeply");
  if (!json.is_object()) throw Error(Error::Kind::typeMismatch, {}, {});
  if (json.contains("term")) return SearchExpr::term(stringAt(json, "term"));
  if (json.contains("phrase")) return SearchExpr::phrase(stringAt(json, "phrase"));
  if (json.contains("tag")) {
    std::string path = stringAt(json, "tag");
    if (!json.contains("mode")) throw Error(Error::Kind::keyNotFound, "mode", {});
    const std::string& raw = stringAt(json, "mode");
    std::optional<TagMode> mode = tagModeFromRawValue(raw);
    if (!mode) throw Error(Error::Kind::invalidValue, "mode", raw);
    return SearchExpr::tag(std::move(path), *mode);
  }
  if (json.contains("special")) {
    const std::string& text = stringAt(json, "special");
    std::optional<SpecialSearch> special = SpecialSearch::parse(text, locale);
    if (!special) throw Error(Error::Kind::dataCorrupted, "special", "unknown special " + text);
    return SearchExpr::specialSearch(*special);
  }
  if (json.contains("not")) return SearchExpr::not_(decode(json.at("not"), locale, depth + 1));
  for (const char* key : {"and", "or"}) {
    if (!json.contains(key)) continue;
    const nlohmann::json& array = json.at(key);
    if (!array.is_array()) throw Error(Error::Kind::typeMismatch, key, {});
    std::vector<SearchExpr> members;
    members.reserve(array.size());
    for (const nlohmann::json& member : array) members.push_back(decode(member, locale, depth + 1));
    return std::string_view(key) == "and" ? SearchExpr::and_(std::move(members)) : SearchExpr::or_(std::move(members));
  }
  throw Error(Error::Kind::dataCorrupted, {}, "unknown expression");
}

}  // namespace

SearchExpr searchExprFromJSON(const nlohmann::json& json, std::string_view locale) {
  return decode(json, locale, 0);
}

}  // namespace ravo
