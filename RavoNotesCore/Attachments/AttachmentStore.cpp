#include "RavoNotesCore/Attachments/AttachmentStore.h"

#include <cstdlib>
#include <set>
#include <system_error>

#include "RavoNotesCore/Attachments/AttachmentNames.h"
#include "RavoNotesCore/Attachments/FileWriteError.h"
#include "RavoNotesCore/Attachments/internal/StagingIO.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {

namespace io = attachments::internal;

namespace {

// Raised by the pending check to ask for one recovery; never leaves the store.
struct PendingRecovery : std::exception {
  const char* what() const noexcept override { return "pending attachment recovery"; }
};

const char* const kNotRecovered = "The note's pending attachments could not be recovered.";

// The names in a folder; none when it cannot be listed.
std::vector<std::string> folderNames(FileSystem& files, const std::filesystem::path& folder) {
  try {
    return files.list(folder);
  } catch (const std::system_error&) {
    return {};
  }
}

std::set<std::string> folderKeys(FileSystem& files, const std::filesystem::path& folder) {
  std::set<std::string> keys;
  for (const std::string& name : folderNames(files, folder)) keys.insert(AttachmentFiles::fileSystemKey(name));
  return keys;
}

// What is at `path` without following a final link; none when nothing is, or
// when it cannot be told.
std::optional<FileStatus> statusQuietly(FileSystem& files, const std::filesystem::path& path) {
  try {
    return files.status(path);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

[[noreturn]] void throwInvalid(std::string_view name) {
  throw AttachmentFiles::FileError(AttachmentFiles::FileError::Kind::invalidFilename, std::string(name));
}

}  // namespace

AttachmentStore::AttachmentStore(const AppPaths& paths, AppDatabase database)
    : files_(paths.attachments(), database), database_(std::move(database)) {}

AttachmentStore::AttachmentStore(AttachmentFiles files, AppDatabase database)
    : files_(std::move(files)), database_(std::move(database)) {}

std::string AttachmentStore::usableName(std::string_view wished) {
  return attachments::usableName(wished);
}

// Runs body in one write after the pending check; a batch left by a crashed
// process is recovered once and the write tried again.
template <class Body>
auto AttachmentStore::withRecovery(const std::vector<std::string>& noteIds, Body&& body) const {
  bool afterRecovery = false;
  for (;;) {
    try {
      return database_.pool()->write([&](Database& db) {
        checkPending(noteIds, afterRecovery, db);
        return body(db);
      });
    } catch (const PendingRecovery&) {
      (void)files_.recover();
      afterRecovery = true;
    }
  }
}

void AttachmentStore::checkPending(const std::vector<std::string>& noteIds, bool afterRecovery, Database& db) const {
  for (const auto& noteId : noteIds) {
    requireNoPrivacyTransition(noteId, db);
    if (db.fetchValue<bool>("SELECT isLocked FROM note WHERE id = ?", {noteId}).value_or(false)) {
      throw StoreError::noteLocked(noteId);
    }
    auto batchID = db.fetchValue<std::string>("SELECT id FROM staging_batch WHERE noteId=?", {noteId});
    if (!batchID) continue;
    const std::filesystem::path folder = files_.staging() / *batchID;
    if (files_.fileSystem().exists(folder)) {
      auto lock = BatchLock::acquire(files_.fileSystem(), folder / ".lock", 1);
      if (!lock) throw AttachmentFiles::FileError(AttachmentFiles::FileError::Kind::batchLocked);
      lock->release();
    }
    if (afterRecovery) throw FileWriteError(files_.directory(noteId), 0, std::string(kNotRecovered));
    throw PendingRecovery();
  }
}

std::optional<std::filesystem::path> AttachmentStore::fileURL(std::string_view filename,
                                                              std::string_view noteId) const {
  try {
    AttachmentFiles::validateFilename(filename);
    AttachmentFiles::validateFilename(noteId);
  } catch (const AttachmentFiles::FileError&) {
    return std::nullopt;
  }
  if (noteId.front() == '.') return std::nullopt;
  // The file lies in the note's folder itself: both names are one component
  // each, the folder is no link and the file is a regular file, not a link.
  FileSystem& files = files_.fileSystem();
  const std::filesystem::path folder = files_.directory(noteId);
  const std::optional<FileStatus> folderStatus = statusQuietly(files, folder);
  if (!folderStatus || !folderStatus->isDirectory()) return std::nullopt;

  std::filesystem::path file = folder / std::string(filename);
  std::optional<FileStatus> fileStatus;
  try {
    fileStatus = files.status(file);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  if (!fileStatus) {
    // Names are one file per key: a link written in another letter case or
    // normalization still finds its file, as on the volumes notes come from.
    const std::string key = AttachmentFiles::fileSystemKey(filename);
    std::optional<std::filesystem::path> match;
    for (const std::string& name : folderNames(files, folder)) {
      if (AttachmentFiles::fileSystemKey(name) == key) {
        match = folder / name;
        break;
      }
    }
    if (!match) return std::nullopt;
    file = *match;
    fileStatus = statusQuietly(files, file);
  }
  if (!fileStatus || !fileStatus->isRegular()) return std::nullopt;
  return file;
}

std::string AttachmentStore::add(std::string_view data, std::string_view filename, std::string_view noteId) const {
  const std::string name = usableName(filename);
  return withRecovery({std::string(noteId)},
                      [&](Database& db) { return files_.placeImported(data, name, noteId, std::nullopt, db); });
}

std::string AttachmentStore::add(const std::filesystem::path& file, std::string_view noteId) const {
  return withRecovery({std::string(noteId)}, [&](Database& db) {
    const std::string bytes = fs::readFile(file);
    return files_.placeImported(bytes, usableName(file.filename().string()), noteId, file, db);
  });
}

std::string AttachmentStore::copy(std::string_view filename, std::string_view fromNoteId,
                                  std::string_view toNoteId) const {
  return withRecovery({std::string(fromNoteId), std::string(toNoteId)}, [&](Database& db) {
    auto source = fileURL(filename, fromNoteId);
    if (!source) throwInvalid(filename);
    const std::string bytes = files_.fileSystem().readFile(*source);
    return files_.placeImported(bytes, filename, toNoteId, *source, db);
  });
}

std::string AttachmentStore::rename(std::string_view filename, std::string_view wished, std::string_view noteId) const {
  return withRecovery({std::string(noteId)}, [&](Database& db) {
    auto resolved = fileURL(filename, noteId);
    if (!resolved) throwInvalid(filename);
    const std::string name = usableName(wished);
    const std::filesystem::path folder = files_.directory(noteId);
    FileSystem& files = files_.fileSystem();
    const std::set<std::string> taken = folderKeys(files, folder);
    for (std::int64_t k = 1;; ++k) {
      const std::string candidate = attachments::freeNameCandidate(name, k);
      if (taken.count(AttachmentFiles::fileSystemKey(candidate)) > 0) continue;
      if (AttachmentFiles::stagedName(candidate).size() > 255) break;
      try {
        files.link(*resolved, folder / candidate);
        io::syncFolderQuietly(files, folder);
        return candidate;
      } catch (const std::system_error& error) {
        if (error.code() != std::errc::file_exists) break;
      }
    }
    // The file system refused a second link: store a copy instead.
    const std::string bytes = files.readFile(*resolved);
    return files_.placeImported(bytes, name, noteId, *resolved, db);
  });
}

void AttachmentStore::remove(std::string_view filename, std::string_view noteId) const {
  withRecovery({std::string(noteId)}, [&](Database&) {
    auto resolved = fileURL(filename, noteId);
    if (!resolved) throwInvalid(filename);
    try {
      files_.fileSystem().unlink(*resolved);
    } catch (const std::system_error& error) {
      if (error.code() != std::errc::no_such_file_or_directory) throw;
    }
  });
}

std::set<std::string> AttachmentStore::takenKeys(const std::string& noteId, Database& db) const {
  std::set<std::string> taken;
  FileSystem& files = files_.fileSystem();
  const std::filesystem::path folder = files_.directory(noteId);
  if (files.exists(folder)) {
    for (const std::string& name : files.list(folder)) taken.insert(AttachmentFiles::fileSystemKey(name));
  }
  for (auto& key : db.fetchValues<std::string>("SELECT filenameKey FROM attachment WHERE noteId=?", {noteId})) {
    taken.insert(std::move(key));
  }
  return taken;
}

AttachmentFiles::Staged AttachmentStore::stageAdding(std::string_view data, std::string_view filename,
                                                     std::string_view noteId) const {
  // A batch a crash left for this note is finished first: recording ours
  // would supersede it.
  withRecovery({std::string(noteId)}, [](Database&) {});
  return files_.stage({ImportedAttachment{usableName(filename), std::string(data), std::nullopt}}, noteId);
}

std::string AttachmentStore::recordAdding(AttachmentFiles::Staged& staged, std::string_view filename,
                                          Database& db) const {
  // Another batch of the note recorded since staging is refused, not
  // superseded: its text may already link its files.
  checkPending({staged.noteId}, /*afterRecovery=*/true, db);
  AttachmentFiles::Staged::Entry& entry = staged.entries.at(0);
  const std::set<std::string> taken = takenKeys(staged.noteId, db);
  std::string chosen;
  for (std::int64_t k = 1;; ++k) {
    chosen = attachments::freeNameCandidate(usableName(filename), k);
    if (AttachmentFiles::stagedName(chosen).size() > 255) throwInvalid(filename);
    if (taken.count(AttachmentFiles::fileSystemKey(chosen)) == 0) break;
  }
  if (chosen != entry.filename) {
    // Renamed inside the batch before its row can commit: a kill before the
    // commit still leaves a batch without a row.
    const std::filesystem::path renamed = entry.path.parent_path() / AttachmentFiles::stagedName(chosen);
    files_.fileSystem().rename(entry.path, renamed);
    files_.fileSystem().syncFolder(entry.path.parent_path());
    entry = {chosen, renamed};
  }
  AttachmentFiles::record(staged, std::nullopt, db);
  return chosen;
}

void AttachmentStore::install(AttachmentFiles::Staged& staged) const noexcept {
  files_.install(staged);
}

void AttachmentStore::discard(AttachmentFiles::Staged& staged) const noexcept {
  files_.discard(staged);
}

std::optional<std::filesystem::path> AttachmentStore::url(std::string_view filename, std::string_view noteId,
                                                          Database& db) const {
  auto locked = db.fetchValue<bool>("SELECT isLocked FROM note WHERE id = ?", {std::string(noteId)});
  if (!locked || *locked) return std::nullopt;
  return fileURL(filename, noteId);
}

std::optional<std::filesystem::path> AttachmentStore::url(std::string_view filename,
                                                          std::string_view noteId) const noexcept {
  try {
    return database_.pool()->read([&](Database& db) { return url(filename, noteId, db); });
  } catch (...) {
    return std::nullopt;
  }
}

std::vector<std::string> AttachmentStore::addBatch(const std::vector<ImportedAttachment>& items,
                                                   std::string_view noteId,
                                                   const std::optional<AttachmentSourceGuard>& guard) const {
  const std::string id(noteId);
  std::optional<AttachmentFiles::Staged> staged;
  std::vector<std::string> names;
  try {
    names = withRecovery({id}, [&](Database& db) {
      if (guard) {
        auto row = db.fetchOne("SELECT * FROM note WHERE id = ?", {id});
        if (!row) throw StoreError::noteNotFound(id);
        guard->validate(Note::fromRow(*row));
        const AttachmentSourceGuard::Failure changed;
        bool hasRow = db.fetchValue<bool>(
                            "SELECT EXISTS(SELECT 1 FROM attachment WHERE noteId=? AND filenameKey=? AND deletedAt "
                            "IS NULL)",
                            {id, AttachmentFiles::fileSystemKey(guard->filename)})
                          .value_or(false);
        if (!hasRow) throw changed;
        if (db.fetchValue<bool>("SELECT isLocked FROM note WHERE id = ?", {id}).value_or(true)) throw changed;
        auto source = fileURL(guard->filename, noteId);
        if (!source) throw changed;
        guard->verify(AttachmentSourceGuard::readSource(*source, guard->maximumBytes));
      }

      std::set<std::string> taken = takenKeys(id, db);

      std::vector<ImportedAttachment> renamed;
      std::vector<std::string> chosen;
      for (const auto& item : items) {
        const std::string wished = usableName(item.filename);
        for (std::int64_t k = 1;; ++k) {
          std::string candidate = attachments::freeNameCandidate(wished, k);
          if (taken.insert(AttachmentFiles::fileSystemKey(candidate)).second) {
            chosen.push_back(candidate);
            renamed.push_back(ImportedAttachment{std::move(candidate), item.data, item.source});
            break;
          }
        }
      }
      staged = files_.stage(renamed, noteId);
      AttachmentFiles::record(*staged, std::nullopt, db);
      return chosen;
    });
  } catch (...) {
    if (staged) files_.discard(*staged);
    throw;
  }

  files_.install(*staged);
  bool rowRemains = database_.pool()->write([&](Database& db) {
    return db.fetchValue<bool>("SELECT EXISTS(SELECT 1 FROM staging_batch WHERE id=?)", {staged->batchID})
        .value_or(false);
  });
  if (rowRemains) throw FileWriteError(files_.directory(noteId));
  return names;
}

}  // namespace ravo
