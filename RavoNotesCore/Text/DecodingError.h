#pragma once
// The error of decoding one of the text model's JSON forms (change sets, note
// metadata records). Decoding fails as a whole; nothing is partly decoded.
#include <string>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class DecodingError : public Error {
 public:
  enum class Kind {
    dataCorrupted,  // well-formed JSON whose content breaks a rule of the form
    typeMismatch,   // a value of the wrong JSON type
    keyNotFound,    // a required member is missing
  };
  DecodingError(Kind kind, std::string detail) : kind(kind), detail(std::move(detail)) {}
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
    }
    return detail;
  }
  Kind kind;
  std::string detail;
};

}  // namespace ravo
