#pragma once
// A file system that passes calls on to another one and fails the ones a test
// chose, to check what code does when the disk says no or the program dies
// half way.
//
//   MemoryFileSystem disk;
//   FaultInjectingFileSystem faulty(disk);
//   faulty.failOn(FileSystem::Operation::syncFolder, 2);  // the second folder sync fails with EIO
//   faulty.crashAfter(7);   // calls 1..7 pass; from the 8th on every call fails
//   ... run the code against `faulty` ...
//   disk.simulatePowerLoss();  // then recover against `disk`
//
// Calls on files and locks it opened count too. A failed call never reaches
// the target. Counting starts at construction or reset(). Safe to use from
// several threads.
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo::testing {

class FaultInjectingFileSystem : public FileSystem {
 public:
  explicit FaultInjectingFileSystem(FileSystem& target) : target_(target) {}

  // The `occurrence`-th call (from 1) of `operation` fails with `error`.
  void failOn(Operation operation, std::uint64_t occurrence, int error = EIO);
  // The `call`-th call from now (from 1), whatever it is, fails with `error`;
  // the calls after it pass again.
  void failCall(std::uint64_t call, int error = EIO);
  // The program dies after `calls` more calls: every call after them fails
  // with EIO and reaches nothing, as nothing reaches the disk of a killed
  // process.
  void crashAfter(std::uint64_t calls);
  // The process is killed with SIGKILL at the call after `calls` more calls,
  // before that call reaches the target: for child processes of a crash test.
  void killAfter(std::uint64_t calls);
  // Clears faults, the crash and the counts.
  void reset();

  [[nodiscard]] bool crashed() const;
  // Calls seen since construction or reset(), failed ones included.
  [[nodiscard]] std::uint64_t calls() const;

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

  // Throws when the call is to fail; counts it either way. Used by the
  // wrapped files too.
  void enter(Operation operation, const std::filesystem::path& path);

 private:
  struct Fault {
    Operation operation;
    std::uint64_t occurrence;
    int error;
  };

  FileSystem& target_;
  mutable std::mutex mutex_;
  std::vector<Fault> faults_;                                // guarded by mutex_
  std::vector<std::pair<std::uint64_t, int>> failingCalls_;  // call number, error; guarded by mutex_
  std::vector<std::uint64_t> seen_;                          // per operation; guarded by mutex_
  std::uint64_t calls_ = 0;                                  // guarded by mutex_
  std::optional<std::uint64_t> crashLimit_;                  // guarded by mutex_
  bool kill_ = false;                                        // guarded by mutex_
  bool crashed_ = false;                                     // guarded by mutex_
};

}  // namespace ravo::testing
