#pragma once
// Turning errors of the library (finding, opening, reading and writing it)
// into automation errors. Each takes the error in flight as an
// exception_ptr, so callers write `catch (...) { throw fromReadError(std::current_exception()); }`.
#include <exception>

#include "RavoNotesAutomation/Common/AutomationError.h"

namespace ravo {

// A refused folder or a library open error: library_unavailable with its own
// sentence; SQLite busy: busy; anything else: library_unavailable "The
// library could not be opened: ...".
[[nodiscard]] AutomationError fromOpenError(const std::exception_ptr& error);
// An AutomationError unchanged; SQLite busy: busy; anything else: internal
// "The library could not be read: ...".
[[nodiscard]] AutomationError fromReadError(const std::exception_ptr& error);
// The shared error of a library whose schema changed under an open session.
[[nodiscard]] AutomationError libraryUpgradedError();
// A write to a library this process can only read (any of the three mappings
// turns a database's read-only refusal into it).
[[nodiscard]] AutomationError libraryReadOnlyError();

// The text of any error: a ravo::Error's description, else what().
[[nodiscard]] std::string describe(const std::exception_ptr& error);

}  // namespace ravo
