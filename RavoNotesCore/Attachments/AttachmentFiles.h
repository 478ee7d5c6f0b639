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
#include <vector>

#include "RavoNotesCore/Attachments/BatchLock.h"
#include "RavoNotesCore/Support/Error.h"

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

  // The platform's quarantine properties: the value of our own extended
  // attribute, a compact JSON object. Empty means none.
  using QuarantineProperties = std::string;
  static constexpr const char* quarantineAttributeName = "user.ravonotes.quarantine";

  // No file-system access.
  explicit AttachmentFiles(std::filesystem::path root);

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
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

  // Steps shared by installation and recovery. None of them throws; each
  // logs its failures and returns how many files failed.
  [[nodiscard]] std::vector<Staged::Entry> listStaged(std::string_view batchID, std::string_view noteId) const;
  [[nodiscard]] std::int64_t moveIntoPlace(const std::vector<Staged::Entry>& entries, std::string_view noteId) const;
  void removeStale(std::string_view noteId, const std::vector<std::string>& names) const;
  [[nodiscard]] std::int64_t repairCopy(std::string_view batchID, std::string_view noteId,
                                        std::string_view copySourceText, const std::vector<std::string>& names) const;
  // Removes `.staging/<batchID>/` and everything in it; failures are ignored.
  void removeBatchFolder(std::string_view batchID) const noexcept;

  // Quarantine marking of files that enter the library.
  [[nodiscard]] static QuarantineProperties defaultQuarantineProperties();
  // The source's own properties when it has some, otherwise the defaults
  // (naming the source).
  [[nodiscard]] static QuarantineProperties inheritedQuarantine(const std::optional<std::filesystem::path>& source);
  [[nodiscard]] static std::optional<QuarantineProperties> quarantineProperties(const std::filesystem::path& path);
  // Logs "attachment quarantine not set: ..." on failure; never throws.
  static void setQuarantine(const QuarantineProperties& properties, const std::filesystem::path& path) noexcept;
  static void markIfUnmarked(const std::filesystem::path& path) noexcept;

  // A fresh random UUID in upper-case canonical text.
  [[nodiscard]] static std::string newBatchID();
  // True for canonical UUID text in either letter case.
  [[nodiscard]] static bool isUUID(std::string_view text);

 private:
  void checkNames(const std::vector<std::string>& filenames, std::string_view noteId) const;
  [[nodiscard]] Staged makeBatch(std::string_view noteId) const;
  [[nodiscard]] std::filesystem::path batchFolder(std::string_view batchID) const;

  std::filesystem::path root_;
};

}  // namespace ravo
