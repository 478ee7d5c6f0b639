#pragma once
// The error of decoding one of the text model's JSON forms (change sets, note
// metadata records). Decoding fails as a whole; nothing is partly decoded.
#include <string>
#include <vector>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class DecodingError : public Error {
 public:
  enum class Kind {
    dataCorrupted,  // well-formed JSON whose content breaks a rule of the form
    typeMismatch,   // a value of the wrong JSON type
    keyNotFound,    // a required member is missing
    valueNotFound,  // a required member is null
  };
  // `codingPath` is the path of keys (and "Index N" for array elements) from
  // the decoded document to the value the error concerns.
  DecodingError(Kind kind, std::string detail, std::vector<std::string> codingPath = {})
      : kind(kind), detail(std::move(detail)), codingPath(std::move(codingPath)) {}
  // dataCorrupted gives the detail itself ("negative retain"); the others say
  // what was expected or missing.
  [[nodiscard]] std::string description() const override {
    switch (kind) {
      case Kind::dataCorrupted:
        return detail;
      case Kind::typeMismatch:
        return "Type mismatch: " + detail;
      case Kind::keyNotFound:
        return "No value for key \"" + detail + "\"";
      case Kind::valueNotFound:
        return "Null value for key \"" + detail + "\"";
    }
    return detail;
  }
  // The coding path joined with "." (empty at the top level).
  [[nodiscard]] std::string pathText() const {
    std::string text;
    for (const std::string& key : codingPath) {
      if (!text.empty()) text += '.';
      text += key;
    }
    return text;
  }
  Kind kind;
  std::string detail;
  std::vector<std::string> codingPath;
};

}  // namespace ravo
