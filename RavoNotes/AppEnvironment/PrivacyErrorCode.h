#pragma once
// A short, public name for an error, for log lines that must not carry the
// text of a locked note or anything derived from it: the case name of the
// locked-note, crypto, password-reset, store and journal-variant errors,
// "cancelled" for a cancellation, "other" for anything else.
#include <exception>
#include <string>

namespace ravo {

[[nodiscard]] std::string privacyErrorCode(const std::exception& error);
// The same for the exception being handled (call inside a catch block).
[[nodiscard]] std::string privacyErrorCode(const std::exception_ptr& error);

}  // namespace ravo
