#pragma once
// Failures of note export, each with the file error code callers show.
#include <string>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class ExportError : public Error {
 public:
  enum class Kind {
    invalidFileName,    // code 514: an extension or entry name that is not allowed
    missingAttachment,  // code 260: no file for a linked attachment (`name`)
    unsupportedFile,    // code 262: a symbolic link, or not a regular file
    tooLarge,           // code 263: the batch's attachment budget is used up
    cancelled,          // the export was cancelled
  };

  explicit ExportError(Kind kind, std::string name = {}) : kind(kind), name(std::move(name)) {}

  // "An attachment is missing: <name>" for a missing attachment; a short
  // sentence for the others.
  [[nodiscard]] std::string description() const override;
  // 514, 260, 262, 263; 3072 for a cancellation.
  [[nodiscard]] int code() const;

  Kind kind;
  std::string name;

  friend bool operator==(const ExportError& a, const ExportError& b) { return a.kind == b.kind && a.name == b.name; }
};

}  // namespace ravo
