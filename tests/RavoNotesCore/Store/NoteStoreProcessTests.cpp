// Two real processes writing one library: every revision-checked append must
// survive (a refused write is re-read and retried), and the file stays sound.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

constexpr int kAppendsPerProcess = 40;

// Runs in a forked child: opens its own connections, never the parent's.
int appendFromChild(const AppPaths& paths, const std::string& noteId, const std::string& name) {
  try {
    AppDatabase database(paths.root() / "library.sqlite");
    NoteStore store(database, std::nullopt, paths);
    for (int i = 0; i < kAppendsPerProcess; ++i) {
      for (;;) {
        Note current = *store.note(noteId);
        try {
          store.updateText(noteId, current.text + "\n" + name + "-" + std::to_string(i), current.revision,
                           std::chrono::system_clock::now());
          break;
        } catch (const StoreError& error) {
          if (error.kind != StoreError::Kind::revisionConflict) return 3;
        }
      }
      store.create(name + " note " + std::to_string(i), std::chrono::system_clock::now());
    }
    return 0;
  } catch (...) {
    return 2;
  }
}

TEST(NoteStoreProcessTest, TwoProcessesNeverLoseARevisionCheckedWrite) {
  testing::TemporaryDirectory directory("ravo-two-writers");
  AppPaths paths(directory.path() / "Library");
  std::filesystem::create_directories(paths.root());
  std::string noteId;
  {
    AppDatabase database(paths.root() / "library.sqlite");
    noteId = NoteStore(database, std::nullopt, paths).create("Shared", std::chrono::system_clock::now()).id;
  }

  std::vector<pid_t> children;
  for (const char* name : {"left", "right"}) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(appendFromChild(paths, noteId, name));
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  AppDatabase database(paths.root() / "library.sqlite");
  NoteStore store(database, std::nullopt, paths);
  Note shared = *store.note(noteId);
  EXPECT_EQ(shared.revision, 1 + 2 * kAppendsPerProcess);
  std::set<std::string> lines;
  std::stringstream stream(shared.text);
  for (std::string line; std::getline(stream, line);) lines.insert(line);
  for (const char* name : {"left", "right"}) {
    for (int i = 0; i < kAppendsPerProcess; ++i) {
      EXPECT_TRUE(lines.count(name + std::string("-") + std::to_string(i))) << name << i;
    }
  }
  database.pool()->read([&](Database& db) {
    EXPECT_EQ(db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM note"), 1 + 2 * kAppendsPerProcess);
    EXPECT_EQ(db.fetchValue<std::string>("PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(db.fetchAll("PRAGMA foreign_key_check").empty());
  });
}

}  // namespace
}  // namespace ravo
