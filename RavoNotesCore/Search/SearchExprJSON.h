#pragma once
// The JSON form of SearchExpr: an object with exactly one key per case,
//   {"term": text}  {"phrase": text}  {"tag": path, "mode": raw mode}
//   {"special": canonical text}  {"not": object}  {"and": [objects]}  {"or": [objects]}
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "RavoNotesCore/Search/SearchExpr.h"
#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class SearchExprDecodingError : public Error {
 public:
  enum class Kind {
    dataCorrupted,  // message: "unknown special …", "unknown expression", ...
    keyNotFound,    // key: the missing key ("mode")
    invalidValue,   // key, value: a value the key cannot take
    typeMismatch,   // key: the value has the wrong JSON type
  };
  SearchExprDecodingError(Kind kind, std::string key, std::string detail);

  [[nodiscard]] std::string description() const override;

  Kind kind;
  std::string key;     // the key at which decoding failed; empty at the top
  std::string detail;  // dataCorrupted: the message; invalidValue: the value
};

[[nodiscard]] nlohmann::json toJSON(const SearchExpr& expr);

// Decodes the JSON form. Keys are tried in the order term, phrase, tag,
// special, not, and, or; the first present decides. A "special" text is read
// with SpecialSearch::parse in `locale`. Nesting deeper than
// maxSearchExprJSONDepth is refused. Throws SearchExprDecodingError.
[[nodiscard]] SearchExpr searchExprFromJSON(const nlohmann::json& json, std::string_view locale);

inline constexpr int maxSearchExprJSONDepth = 256;

}  // namespace ravo
