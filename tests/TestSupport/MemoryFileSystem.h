#pragma once
// A file system held in memory, for tests of code that must survive crashes.
//
// It keeps two states of everything: what a running program sees, and what
// would be on the disk after a power loss (the bytes each file held at its
// last sync, the names each folder held at its last sync). simulatePowerLoss()
// turns the second into the first, drops every lock and makes every open file
// and lock unusable, as a machine that restarts.
//
// Every call is logged (operation and path) until clearLog(). Paths are
// lexically normalised; relative paths are taken from "/". The root folder
// "/" always exists and is durable. There are no symbolic links. Safe to use
// from several threads.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo::testing {

class MemoryFileSystem : public FileSystem {
 public:
  struct Access {
    Operation operation;
    std::string path;
    friend bool operator==(const Access&, const Access&) = default;
  };

  MemoryFileSystem();
  ~MemoryFileSystem() override;

  std::unique_ptr<File> open(const std::filesystem::path& path, OpenMode mode,
                             std::uint32_t permissions = 0600) override;
  std::optional<FileStatus> status(const std::filesystem::path& path, bool follow = false) override;
  std::vector<std::string> list(const std::filesystem::path& folder) override;
  void makeFolder(const std::filesystem::path& path, std::uint32_t permissions = 0700) override;
  void removeFolder(const std::filesystem::path& path) override;
  void syncFolder(const std::filesystem::path& path) override;
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void renameExclusive(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void link(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void unlink(const std::filesystem::path& path) override;
  std::unique_ptr<Lock> tryLock(const std::filesystem::path& path, std::uint32_t permissions = 0600) override;
  std::optional<std::string> attribute(const std::filesystem::path& path, const std::string& name) override;
  void setAttribute(const std::filesystem::path& path, const std::string& name, std::string_view value) override;

  // Forgets everything that was never synced (see the top of this file).
  void simulatePowerLoss();
  // Makes the whole present state durable, as if every file and folder had
  // been synced: for setting up a scene.
  void syncEverything();

  // Every regular file below `folder` (its path relative to it) with its bytes.
  [[nodiscard]] std::map<std::string, std::string> filesBelow(const std::filesystem::path& folder);

  [[nodiscard]] std::vector<Access> log() const;
  void clearLog();

  struct Node;
  struct State;

 private:
  std::unique_lock<std::mutex> enter(Operation operation, const std::filesystem::path& path);

  std::shared_ptr<State> state_;
};

}  // namespace ravo::testing
