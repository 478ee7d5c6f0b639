#pragma once
// A note store over a fresh library in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::testing {

inline Date dateAt(std::int64_t milliseconds) {
  return Date(std::chrono::duration_cast<Date::duration>(std::chrono::milliseconds(milliseconds)));
}

class StoreTest : public ::testing::Test {
 protected:
  StoreTest()
      : paths_(directory_.path() / "Library"),
        database_(makeDatabase(paths_)),
        store_(database_, std::nullopt, paths_) {}

  static AppDatabase makeDatabase(const AppPaths& paths) {
    std::filesystem::create_directories(paths.attachments());
    std::filesystem::create_directories(paths.journal());
    return AppDatabase(paths.root() / "library.sqlite");
  }

  Note make(const std::string& text, std::int64_t atMilliseconds = 1'700'000'000'000) {
    return store_.create(text, dateAt(atMilliseconds));
  }

  template <class T>
  T scalar(const std::string& sql, const StatementArguments& arguments = {}) {
    return database_.pool()->read([&](Database& db) { return db.fetchValue<T>(sql, arguments).value(); });
  }

  TemporaryDirectory directory_{"ravo-store"};
  AppPaths paths_;
  AppDatabase database_;
  NoteStore store_;
};

}  // namespace ravo::testing
