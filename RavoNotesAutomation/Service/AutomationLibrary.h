#pragma once
// The library an automation run works on: its folder, its open database and
// the note store every write goes through.
//
// The command line opens it directly, without the application, by the same
// folder rules as the application's launch; it never creates or migrates a
// database. Because the application may migrate the database while an MCP
// server keeps the library open, every write first checks (inside its
// transaction) that the schema is still this build's, and a library handed
// out again is checked with checkSchema().
//
// A value; copies share the database and the store. Thread-safe as its
// database is.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "RavoNotesAutomation/Service/NoteWriter.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Library/AppPaths.h"

namespace ravo {

// Whether a command may write the library. A command that only reads opens
// it with one read-only connection.
enum class LibraryAccess { readWrite, readOnly };

struct AutomationLibrary {
  AppPaths paths;
  AppDatabase database;
  std::shared_ptr<NoteWriter> store;
  // The library was opened for reading (this process cannot write it:
  // read-only storage, a folder of another user; or the command only reads):
  // every write fails with libraryReadOnlyError().
  bool readOnly = false;

  // Resolves the folder ("--data-dir" first, then the environment, then the
  // production folder), opens the existing database (for reading only when
  // this process cannot write it, or the command only reads) and builds its
  // note store, which posts the library's change notification after each
  // commit and runs schemaGuard() in every write. A writable library first
  // gets the attachment batches and lock cleanups a killed process left
  // finished; a command that only reads then opens it for writing after all.
  // Throws AutomationError only (library_unavailable or busy).
  [[nodiscard]] static AutomationLibrary open(const std::optional<std::string>& dataDirectory,
                                              const std::map<std::string, std::string>& environment,
                                              const AppPaths& production,
                                              LibraryAccess access = LibraryAccess::readWrite);
  // The folder open() would use, opening nothing.
  [[nodiscard]] static AppPaths resolvePaths(const std::optional<std::string>& dataDirectory,
                                             const std::map<std::string, std::string>& environment,
                                             const AppPaths& production);

  // Throws library_unavailable when the schema is no longer this build's.
  void checkSchema() const;

  // The guard of every write of an opened library: at the beginning of the
  // transaction, refuses a database whose schema changed under it.
  [[nodiscard]] static WriteGuard schemaGuard();
};

}  // namespace ravo
