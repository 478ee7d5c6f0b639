#pragma once
// The typed-error pattern every throwing operation follows.
//
// Each error type is one class derived from ravo::Error. Its cases are an enum
// (usually `Kind`), its payload members carry what the message needs, and
// description() returns the exact user-facing text. what() returns the same
// text so that a boundary catching std::exception still shows something useful.
//
//   class StoreError : public ravo::Error {
//    public:
//     enum class Kind { noteNotFound, staleRevision };
//     StoreError(Kind kind, std::string noteID);
//     std::string description() const override;
//     Kind kind;
//     std::string noteID;
//   };
#include <exception>
#include <string>

namespace ravo {

class Error : public std::exception {
 public:
  // The exact text shown to the user, without a trailing newline.
  [[nodiscard]] virtual std::string description() const = 0;

  const char* what() const noexcept override;

 private:
  mutable std::string whatCache_;
};

}  // namespace ravo
