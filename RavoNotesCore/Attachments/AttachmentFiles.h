#pragma once
// Crash-safe placement of a note's attachment files.
//
// A note's attachment files live in `<root>/<noteId>/`. New and replaced files
// reach that folder in steps that survive a kill at any instant, in any of the
// programs that share one library:
//   1. stage:   the files are written and flushed inside a private batch folder
//               `<root>/.staging/<batchID>/<noteId>/`, under the batch's lock;
//   2. record:  a `staging_batch` row naming the batch commits inside the
//               caller's own database write (the point of no return);
//   3. install: after the commit the files are renamed into the note's folder,
//               and the row and the batch folder are deleted;
//   4. recover: at the next launch whatever a crash left is finished (row
//               present) or thrown away (no row).
// A batch that fails before its row commits is discarded.
//
// Layout below `root`:
//   <noteId>/                      placed files, under their attachment names
//   .staging/<batchID>/            one batch; batchID is an upper-case UUID
//   .staging/<batchID>/.lock       empty lock file, flock'ed while in use
//   .staging/<batchID>/<noteId>/   staged files under their staged names
//   .staging/<batchID>/copy-source only for a copy batch some of whose copies
//                                  failed: the source note id, UTF-8, no newline
// A staged name is the file name with every "%" written "%25".
//
// Every file call goes through the FileSystem handed in (the real disk unless a
// test hands in another), so each step can be failed or cut by a simulated
// power loss. Durability: a staged file, its folders and their names are
// synced before the batch's row can commit; a batch's row is deleted only
// after its files were moved and the note's folder synced.
//
// AttachmentFiles holds no mutable state; copies are equivalent and may be
// used from any thread. Every Staged value that holds a lock must be
// installed or discarded exactly once.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "RavoNotesCore/Attachments/BatchLock.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Support/Clock.h"
#include "RavoNotesCore/Support/Error.h"
#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {

// What importers, capture and the store hand in: a wanted file name and its
// bytes, and optionally the file the bytes came from (only to inherit its
// quarantine marking).
struct ImportedAttachment {
  std::string filename;
  std::string data;
  std::optional<std::filesystem::path> source;

  friend bool operator==(const ImportedAttachment&, const ImportedAttachment&) = default;
};

class AttachmentFiles {
 public:
  class FileError : public Error {
   public:
    enum class Kind { invalidFilename, duplicateFilename, batchLocked };
    FileError(Kind kind, std::string name = {}) : kind(kind), name(std::move(name)) {}
    // "invalid attachment filename '<name>'", "duplicate attachment filename
    // '<name>'", "attachment batch locked by another process".
    [[nodiscard]] std::string description() const override;
    Kind kind;
    std::string name;
    friend bool operator==(const FileError& a, const FileError& b) { return a.kind == b.kind && a.name == b.name; }
  };

  // One staged batch. Move it around; its lock is shared so that whichever of
  // install or discard runs releases it.
  struct Staged {
    struct Entry {
      std::string filename;        // the attachment file name (unescaped)
      std::filesystem::path path;  // absolute path of the staged file
      friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::string noteId;
    std::string batchID;
    bool replacing = false;  // the batch replaces the note's whole set of files
    std::vector<Entry> entries;
    std::optional<std::vector<std::string>> recordedNames;  // copy batches: every name, copied or not
    std::optional<std::string> copySource;                  // copy batches with failed copies
    std::shared_ptr<BatchLock> lock;                        // none for a batch that owns no folder

    [[nodiscard]] std::size_t count() const { return entries.size(); }
    // recordedNames when present, else the entries' file names in order.
    [[nodiscard]] std::vector<std::string> names() const;
  };

  // The quarantine marking of files that enter the library: the value of the
  // extended attribute "user.ravonotes.quarantine", a compact JSON object:
  //   {"agentName":"Ravo Notes","agentBundleIdentifier":"com.quartzfieldhen.quendrel",
  //    "type":"otherDownload","timeStamp":<seconds since 1970>,
  //    "source":"<path the bytes came from>","originURL":"<its user.xdg.origin.url>"}
  // ("source" and "originURL" only when known). A source that carries its own
  // marking passes it on unchanged. Empty means none. Where the file system
  // keeps no user attributes the marking is logged as not set and skipped.
  using QuarantineProperties = std::string;
  static constexpr const char* quarantineAttributeName = "user.ravonotes.quarantine";

  // What a recovery did, as counts.
  struct Recovery {
    std::int64_t installed = 0;      // rows finished by placing their files
    std::int64_t discarded = 0;      // rows cleared without placing, and rowless batch folders removed
    std::int64_t skipped = 0;        // rows and folders left alone (lock held elsewhere, unreadable names)
    std::int64_t failedRenames = 0;  // staged files that could not be moved into place
    std::int64_t failedCopies = 0;   // files of copy batches whose renewed copy failed
    friend bool operator==(const Recovery&, const Recovery&) = default;
  };

  // No file-system access. `root` is the library's attachments folder. The
  // file system and the clock must outlive every copy.
  AttachmentFiles(std::filesystem::path root, AppDatabase database, FileSystem& fileSystem = realFileSystem(),
                  const Clock& clock = systemClock());
  // The attachments folder of the library.
  AttachmentFiles(const AppPaths& paths, AppDatabase database, FileSystem& fileSystem = realFileSystem(),
                  const Clock& clock = systemClock());

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  [[nodiscard]] const AppDatabase& database() const { return database_; }
  [[nodiscard]] FileSystem& fileSystem() const { return *fileSystem_; }
  // `<root>/<noteId>/`; the id is not validated.
  [[nodiscard]] std::filesystem::path directory(std::string_view noteId) const;
  // `<root>/.staging/`
  [[nodiscard]] std::filesystem::path staging() const;

  // NFC, then lower case: two names with one key are one file.
  [[nodiscard]] static std::string fileSystemKey(std::string_view name);
  [[nodiscard]] static std::string stagedName(std::string_view filename);
  [[nodiscard]] static std::string decodeStagedName(std::string_view stagedName);
  // Throws FileError::invalidFilename for an empty name, "." or "..", a name
  // holding "/" or NUL, or one longer than 255 UTF-8 bytes. Also used for note
  // ids that become folder names.
  static void validateFilename(std::string_view name);

  // Stages the attachments' bytes for the note, each flushed to disk. An empty
  // list gives a batch with a fresh id, no folder and no lock. Throws
  // FileError (bad or duplicate names, lock taken elsewhere), FileWriteError
  // or std::system_error; nothing is left behind on failure.
  [[nodiscard]] Staged stage(const std::vector<ImportedAttachment>& attachments, std::string_view noteId) const;

  // Like stage, but `writer` creates each file at the path it is given; the
  // file is then flushed. The writer may throw; the batch is discarded.
  using Writer = std::function<void(const std::string& filename, const std::filesystem::path& file)>;
  [[nodiscard]] Staged stageFiles(const std::vector<std::string>& filenames, std::string_view noteId,
                                  const Writer& writer) const;

  // Stages copies of every file of the source note whose name does not begin
  // with "." for the target note. None when there is nothing to copy or no
  // batch can be made (logged). Files that fail to copy are logged and left
  // out; the batch then remembers its source for a later repair.
  [[nodiscard]] std::optional<Staged> stageCopy(std::string_view sourceNoteId,
                                                std::string_view targetNoteId) const noexcept;

  // Removes the batch folder (when the batch holds a lock) and releases the
  // lock. Never throws; rows are never touched.
  void discard(Staged& staged) const noexcept;

  // True when some UUID-named batch folder holds files of the note.
  [[nodiscard]] bool hasStagedFiles(std::string_view noteId) const;
  // True when some batch's copy-source names the note.
  [[nodiscard]] bool isCopySource(std::string_view noteId) const;

  // ---- Recording and installation ----

  // Inside the caller's open write: refuses a note whose lock or unlock is
  // pending (NotePrivacyError), supersedes the note's older unfinished batch,
  // inserts the batch's `staging_batch` row and resets text recognition of
  // the attachments it replaces. `replacing` overrides the batch's own flag
  // for the row only; a non-replacing batch without names records nothing.
  // Throws the database's errors, ending the caller's transaction.
  static void record(const Staged& staged, std::optional<bool> replacing, Database& db);

  // After the caller's write committed: moves the batch's files into place,
  // removes stale files of a replacing batch, then deletes the batch folder
  // and row. Never throws; whatever fails stays for the next recovery. A
  // batch whose row is gone (superseded) is discarded. Releases the lock.
  void install(Staged& staged) const noexcept;

  // Stages the attachments, records them (with `replacing`) and runs `body`
  // in one write, then installs; a failed write discards the batch and
  // rethrows. Returns the body's value.
  template <class Body>
  auto write(const std::vector<ImportedAttachment>& attachments, std::string_view noteId, bool replacing,
             Body&& body) const;

  // Inside the caller's open write: places one file in the note's folder
  // under the first free name ("name", "name 2", ...) with one exclusive
  // rename, and returns that name. Writes no row. Throws NotePrivacyError,
  // FileError (no free name within 255 bytes), FileWriteError, or staging's
  // errors; the staged copy never outlives the call.
  [[nodiscard]] std::string placeImported(std::string_view bytes, std::string_view filename, std::string_view noteId,
                                          const std::optional<std::filesystem::path>& source, Database& db) const;
  // placeImported in a write of its own.
  [[nodiscard]] std::string place(std::string_view bytes, std::string_view filename, std::string_view noteId,
                                  const std::optional<std::filesystem::path>& source = std::nullopt) const;

  // Finishes or throws away whatever interrupted batches left behind. Throws
  // only when the initial read of the rows fails, before changing anything.
  Recovery recover() const;

  // True unless a read says for certain that the batch's row is gone.
  [[nodiscard]] bool batchRowExists(std::string_view batchID) const noexcept;
  // Removes the batch folder (when owned) and then, in a write of its own,
  // the row; a failed delete is logged and left for recovery.
  void clearBatch(std::string_view batchID, bool ownsFolder) const noexcept;

  // Steps shared by installation and recovery. Each logs its failures and
  // returns how many files failed, counting a failed folder sync as one: a
  // batch with failures keeps its row for the next recovery. listStaged
  // throws std::system_error when the staged folder cannot be read (a
  // missing one is empty).
  [[nodiscard]] std::vector<Staged::Entry> listStaged(std::string_view batchID, std::string_view noteId) const;
  [[nodiscard]] std::int64_t moveIntoPlace(const std::vector<Staged::Entry>& entries, std::string_view noteId) const;
  [[nodiscard]] std::int64_t removeStale(std::string_view noteId, const std::vector<std::string>& names) const;
  [[nodiscard]] std::int64_t repairCopy(std::string_view batchID, std::string_view noteId,
                                        std::string_view copySourceText, const std::vector<std::string>& names) const;
  // Removes `.staging/<batchID>/` and everything in it; failures are ignored.
  void removeBatchFolder(std::string_view batchID) const noexcept;

  // Quarantine marking of files that enter the library, stamped with the
  // clock's time.
  [[nodiscard]] QuarantineProperties defaultQuarantineProperties() const;
  // The source's own properties when it has some, otherwise the defaults
  // (naming the source). The source is a file the user picked, outside the
  // library: it is read from the real disk.
  [[nodiscard]] QuarantineProperties inheritedQuarantine(const std::optional<std::filesystem::path>& source) const;
  // The marking of a file in the library; none when it has none or it
  // cannot be read.
  [[nodiscard]] std::optional<QuarantineProperties> quarantineProperties(const std::filesystem::path& path) const;
  // Logs "attachment quarantine not set: ..." on failure; never throws.
  void setQuarantine(const QuarantineProperties& properties, const std::filesystem::path& path) const noexcept;
  void markIfUnmarked(const std::filesystem::path& path) const noexcept;

  // A fresh random UUID in upper-case canonical text.
  [[nodiscard]] static std::string newBatchID();
  // True for canonical UUID text in either letter case.
  [[nodiscard]] static bool isUUID(std::string_view text);

 private:
  void checkNames(const std::vector<std::string>& filenames, std::string_view noteId) const;
  [[nodiscard]] Staged makeBatch(std::string_view noteId) const;
  [[nodiscard]] std::filesystem::path batchFolder(std::string_view batchID) const;

  void writeImpl(const std::vector<ImportedAttachment>& attachments, std::string_view noteId, bool replacing,
                 const std::function<void(Database&)>& body) const;

  // A copy keeps the marking of its original; an unmarked original gives
  // the default marking.
  void copyQuarantine(const std::filesystem::path& from, const std::filesystem::path& to) const noexcept;
  // Syncs the batch's note folder, the batch folder, the staging folder and the root, so
  // the staged files are found after a power loss. Throws std::system_error.
  void makeBatchDurable(std::string_view batchID, std::string_view noteId) const;
  // Syncs a note's folder and the root; 1 (logged) when that fails, else 0.
  [[nodiscard]] std::int64_t syncNoteFolder(std::string_view noteId) const;
  // Copies a file of the library into the staging area, with its marking.
  void copyIntoStaging(const std::filesystem::path& from, const std::filesystem::path& to) const;

  std::filesystem::path root_;
  AppDatabase database_;
  FileSystem* fileSystem_;
  const Clock* clock_;
};

template <class Body>
auto AttachmentFiles::write(const std::vector<ImportedAttachment>& attachments, std::string_view noteId, bool replacing,
                            Body&& body) const {
  using Result = std::invoke_result_t<Body&, Database&>;
  if constexpr (std::is_void_v<Result>) {
    writeImpl(attachments, noteId, replacing, [&](Database& db) { body(db); });
  } else {
    std::optional<Result> result;
    writeImpl(attachments, noteId, replacing, [&](Database& db) { result.emplace(body(db)); });
    return std::move(*result);
  }
}

}  // namespace ravo
