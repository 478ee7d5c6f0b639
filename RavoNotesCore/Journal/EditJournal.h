#pragma once
// The journal pair of one note while it is edited (formats: JournalRecords.h
// and JournalCodec.h).
//
// Every append is one write followed by a sync before it returns, so an edit
// acknowledged after append() survives a crash or a power loss. A failed
// append is rolled back by truncating the file to its old length; when that
// rollback fails too the journal is "poisoned": the file may hold part of a
// line nobody acknowledged, and its owner must stop relying on it until a
// truncate() or moveAside() (which leave the poisoned state). A torn last line
// left by a crash is cut off when the journal is opened for editing.
//
// Durability: a new journal file syncs its folder; a base is written under
// "<noteId>.base.tmp", synced, renamed over the base and the folder synced
// (a failed folder sync is an error: the base is then not known to be
// durable). Files are opened without following a symbolic link.
//
// Order of calls on a sealed journal: writeBase() before the first append()
// and again after every truncate() or moveAside(); writeBase() is refused
// while the journal holds entries. A plain journal takes append() without a
// base and writeBase() at any time.
//
// Threads: not safe for concurrent use; its owner (a note session) calls it
// from one thread. Two instances must not write one pair; recovery instances
// only read.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Journal/JournalCodec.h"
#include "RavoNotesCore/Journal/JournalRecords.h"
#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {

class SymmetricKey;

// The points where tests inject faults into writes.
struct JournalOperation {
  enum class Kind {
    write,                  // in append(), before the line (LF included) is written
    synchronize,            // in append(), after the write, before the sync
    truncate,               // in a rollback, before the truncation
    synchronizeTruncation,  // in a rollback, after the truncation, before the sync
  };
  Kind kind;
  std::string line;  // write only
};

class EditJournal {
 public:
  struct Options {
    FileSystem* fileSystem = nullptr;  // none: the real one
    std::uint32_t permissions = 0600;  // of created journal files and temporary bases
  };

  // Opens the pair of `noteId` in `directory` for editing: creates the folder
  // (and parents) and an empty journal file when missing (syncing the folder),
  // checks the pair's form against `key` (a sealed pair needs one: throws
  // JournalProtectionError::keyRequired; with a key the whole chain is
  // verified) and cuts off a torn last line. Throws std::system_error for
  // file failures, JournalProtectionError, JournalError and DecodingError.
  EditJournal(const std::filesystem::path& directory, std::string noteId, std::shared_ptr<const SymmetricKey> key,
              Options options);
  EditJournal(const std::filesystem::path& directory, std::string noteId, std::shared_ptr<const SymmetricKey> key)
      : EditJournal(directory, std::move(noteId), std::move(key), Options{}) {}

  // Opens an existing pair read-only, under `suffix` (".unreplayed.2") with
  // the base under `baseSuffix` (default: the same). Creates and repairs
  // nothing. With `baseOnly` only the base file is opened and only base()
  // is of use. Throws as above; a missing journal file is std::system_error
  // (ENOENT), and so is a missing base file without a key.
  [[nodiscard]] static std::unique_ptr<EditJournal> openForRecovery(
      const std::filesystem::path& directory, std::string noteId, std::string_view suffix,
      std::shared_ptr<const SymmetricKey> key, bool baseOnly = false,
      std::optional<std::string_view> baseSuffix = std::nullopt, FileSystem* fileSystem = nullptr);

  ~EditJournal();
  EditJournal(const EditJournal&) = delete;
  EditJournal& operator=(const EditJournal&) = delete;

  // The base, or none when there is no base file.
  [[nodiscard]] std::optional<JournalBase> base();
  void writeBase(const JournalBase& base);
  // Durable on return. On failure nothing acknowledged changed (see above).
  void append(const JournalEntry& entry);
  [[nodiscard]] std::vector<JournalEntry> entries();
  [[nodiscard]] bool isEmpty();
  // Empties the journal file (durably) and removes the base file; a failed
  // removal of the base is only logged.
  void truncate();
  // Sets the pair aside under ".unreplayed" names and starts an empty journal.
  // After a failure here the journal counts as closed.
  void moveAside();
  // Sets a pair aside without opening it: "<name>.unreplayed", or the first
  // free "<name>.unreplayed.<n>" (n = 1, 2, ...), each file on its own; never
  // replaces a file. Throws std::system_error from the first failed move.
  static void moveAside(std::string_view noteId, const std::filesystem::path& directory,
                        FileSystem* fileSystem = nullptr);
  // Idempotent; a failed close leaves the journal open.
  void close();

  [[nodiscard]] bool isPoisoned() const { return poisoned_; }
  [[nodiscard]] bool isClosed() const { return closed_; }
  [[nodiscard]] const std::filesystem::path& fileURL() const { return fileURL_; }
  [[nodiscard]] const std::filesystem::path& baseURL() const { return baseURL_; }

  // Test hooks; a hook that throws counts as a failure of the step it precedes.
  std::function<void(const JournalOperation&)> faultInjector;
  std::function<void(const std::filesystem::path& temporaryBase)> beforeBaseWrite;

 private:
  struct RecoveryTag {};
  EditJournal(RecoveryTag, const std::filesystem::path& directory, std::string noteId,
              std::shared_ptr<const SymmetricKey> key, FileSystem* fileSystem);

  void makeDurableFolder();
  void openHandle();
  void checkFormWithoutKey(bool baseOnly, bool baseRequired);
  void loadProtectedState();
  void repairTornTail();
  void requireOpen() const;
  [[nodiscard]] std::string readJournalFile();
  [[nodiscard]] std::optional<std::string> readBaseFile(bool missingIsError);
  void rollback(std::uint64_t offset);
  void fault(JournalOperation::Kind kind, std::string_view line = {});
  [[nodiscard]] std::string journalName() const;

  // Constant after construction.
  FileSystem& fs_;
  std::filesystem::path directory_;
  std::filesystem::path fileURL_;
  std::filesystem::path baseURL_;
  JournalCodec codec_;
  std::uint32_t permissions_ = 0600;

  std::unique_ptr<FileSystem::File> handle_;
  bool closed_ = false;
  bool poisoned_ = false;
  // Sealed journals: what the files hold on disk while not poisoned.
  std::int64_t protectedEntryCount_ = 0;
  std::string previousDigest_;
  std::string baseDigest_;
};

}  // namespace ravo
