#include <gtest/gtest.h>

#include <stdexcept>

#include "RavoNotesAutomation/Service/LibraryErrors.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/DatabaseError.h"
#include "RavoNotesCore/Library/DataDirectoryError.h"

namespace ravo {
namespace {

template <class E>
std::exception_ptr pointer(E error) {
  return std::make_exception_ptr(std::move(error));
}

TEST(LibraryErrorsTest, OpenErrors) {
  const auto missing = LibraryOpenError::missing("/x/Quendrel.sqlite");
  EXPECT_EQ(fromOpenError(pointer(missing)), AutomationError(ErrorCode::libraryUnavailable, missing.description()));
  const AppPaths::DataDirectoryError refused(AppPaths::DataDirectoryError::Kind::notAbsolute, "rel");
  EXPECT_EQ(fromOpenError(pointer(refused)), AutomationError(ErrorCode::libraryUnavailable, refused.description()));
  EXPECT_EQ(fromOpenError(pointer(DatabaseError::fromSQLite(5, "database is locked"))),
            AutomationError(ErrorCode::busy, "The library is busy. Try again in a moment."));
  EXPECT_EQ(fromOpenError(pointer(DatabaseError::fromSQLite(6, "database table is locked"))),
            AutomationError(ErrorCode::libraryUnavailable,
                            "The library could not be opened: " +
                                DatabaseError::fromSQLite(6, "database table is locked").description()));
}

TEST(LibraryErrorsTest, ReadErrors) {
  const AutomationError passed(ErrorCode::noteNotFound, "Note not found: x");
  EXPECT_EQ(fromReadError(pointer(passed)), passed);
  EXPECT_EQ(fromReadError(pointer(DatabaseError::fromSQLite(5 | (1 << 8), "busy recovery"))).code, ErrorCode::busy);
  EXPECT_EQ(fromReadError(pointer(std::runtime_error("disk on fire"))),
            AutomationError(ErrorCode::internal, "The library could not be read: disk on fire"));
}

}  // namespace
}  // namespace ravo
