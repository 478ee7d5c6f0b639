#pragma once
// The check-or-open logic behind a command's library provider: opens a
// library on first use, then hands the same one out as long as the chosen
// library folder is unchanged, its database file still exists and its schema
// still matches this build.
//
// A run of the tool asks once or twice; the MCP server asks for every tool
// call, from several threads, for its whole life. One lock covers the whole
// check-or-open sequence, so two first calls open the library once and no
// caller sees a half-replaced cache. The lock is not held while callers use
// the library.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "RavoNotesCore/Library/AppPaths.h"

namespace ravo {

template <typename Library>
class LibraryCache {
 public:
  struct Hooks {
    // Opens the library; throws the caller's error type on failure.
    std::function<std::shared_ptr<Library>()> open;
    // The folder the command line and environment choose now, or none when
    // none can be chosen (then the cached library is not compared).
    std::function<std::optional<std::filesystem::path>()> currentRoot;
    // The folder and the database file of an opened library.
    std::function<std::filesystem::path(const Library&)> rootOf;
    std::function<std::filesystem::path(const Library&)> databaseOf;
    // Throws when the library's schema is no longer this build's.
    std::function<void(const Library&)> checkSchema;
  };

  explicit LibraryCache(Hooks hooks) : hooks_(std::move(hooks)) {}

  // The library to use; throws what opening or the schema check throws (a
  // failed check keeps the cached library).
  std::shared_ptr<Library> library() {
    std::lock_guard lock(mutex_);
    if (opened_ && stillCurrent(*opened_)) {
      hooks_.checkSchema(*opened_);
      return opened_;
    }
    opened_.reset();
    opened_ = hooks_.open();
    return opened_;
  }

  // Whether a library is held (for tests and diagnostics).
  [[nodiscard]] bool holdsLibrary() const {
    std::lock_guard lock(mutex_);
    return opened_ != nullptr;
  }

 private:
  bool stillCurrent(const Library& library) const {
    if (hooks_.currentRoot) {
      if (auto root = hooks_.currentRoot()) {
        if (AppPaths::standardized(*root) != AppPaths::standardized(hooks_.rootOf(library))) return false;
      }
    }
    std::error_code error;
    return std::filesystem::exists(hooks_.databaseOf(library), error);
  }

  const Hooks hooks_;
  mutable std::mutex mutex_;
  std::shared_ptr<Library> opened_;  // guarded by mutex_
};

}  // namespace ravo
