#include "RavoNotesAutomation/Service/LibraryErrors.h"

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/DatabaseError.h"
#include "RavoNotesCore/Library/DataDirectoryError.h"

namespace ravo {
namespace {

constexpr const char* busyMessage = "The library is busy. Try again in a moment.";
// SQLITE_BUSY; a locked table (SQLITE_LOCKED) is not a busy library.
constexpr int sqliteBusy = 5;

}  // namespace

std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Error& e) {
    return e.description();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

AutomationError libraryUpgradedError() {
  return AutomationError(ErrorCode::libraryUnavailable,
                         "The library was upgraded by a newer Ravo Notes; restart the MCP server");
}

AutomationError fromOpenError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AutomationError& e) {
    return e;
  } catch (const AppPaths::DataDirectoryError& e) {
    return AutomationError(ErrorCode::libraryUnavailable, e.description());
  } catch (const LibraryOpenError& e) {
    return AutomationError(ErrorCode::libraryUnavailable, e.description());
  } catch (const DatabaseError& e) {
    if (e.isReadOnly()) return libraryReadOnlyError();
    if (e.kind == DatabaseError::Kind::sqlite && e.primaryResultCode() == sqliteBusy)
      return AutomationError(ErrorCode::busy, busyMessage);
  } catch (...) {
  }
  return AutomationError(ErrorCode::libraryUnavailable, "The library could not be opened: " + describe(error));
}

AutomationError libraryReadOnlyError() {
  return AutomationError(ErrorCode::readOnly, "The library is read-only: nothing can be changed in it.");
}

AutomationError fromReadError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AutomationError& e) {
    return e;
  } catch (const DatabaseError& e) {
    if (e.isReadOnly()) return libraryReadOnlyError();
    if (e.kind == DatabaseError::Kind::sqlite && e.primaryResultCode() == sqliteBusy)
      return AutomationError(ErrorCode::busy, busyMessage);
  } catch (...) {
  }
  return AutomationError(ErrorCode::internal, "The library could not be read: " + describe(error));
}

}  // namespace ravo
