#include "RavoNotesCore/Attachments/AttachmentStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

std::optional<std::string> resolvedPath(const std::filesystem::path& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

std::set<std::string> folderKeys(const std::filesystem::path& folder) {
  std::set<std::string> keys;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    keys.insert(AttachmentFiles::fileSystemKey(it->path().filename().string()));
  }
  return keys;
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
  const std::filesystem::path folder = files_.directory(noteId);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return std::nullopt;

  std::filesystem::path file = folder / std::string(filename);
  if (::lstat(file.c_str(), &info) != 0) {
    if (errno != ENOENT) return std::nullopt;
    // Names are one file per key: a link written in another letter case or
    // normalization still finds its file, as on the volumes notes come from.
    const std::string key = AttachmentFiles::fileSystemKey(filename);
    std::error_code error;
    std::optional<std::filesystem::path> match;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      if (AttachmentFiles::fileSystemKey(it->path().filename().string()) == key) {
        match = it->path();
        break;
      }
    }
    if (!match) return std::nullopt;
    file = *match;
    if (::lstat(file.c_str(), &info) != 0) return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  auto resolvedFolder = resolvedPath(folder);
  auto resolvedFile = resolvedPath(file);
  if (!resolvedFolder || !resolvedFile || std::filesystem::path(*resolvedFile).parent_path() != *resolvedFolder) {
    return std::nullopt;
  }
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
    const std::string bytes = fs::readFile(*source);
    return files_.placeImported(bytes, filename, toNoteId, *source, db);
  });
}

std::string AttachmentStore::rename(std::string_view filename, std::string_view wished, std::string_view noteId) const {
  return withRecovery({std::string(noteId)}, [&](Database& db) {
    auto resolved = fileURL(filename, noteId);
    if (!resolved) throwInvalid(filename);
    const std::string name = usableName(wished);
    const std::filesystem::path folder = files_.directory(noteId);
    const std::set<std::string> taken = folderKeys(folder);
    for (std::int64_t k = 1;; ++k) {
      const std::string candidate = attachments::freeNameCandidate(name, k);
      if (taken.count(AttachmentFiles::fileSystemKey(candidate)) > 0) continue;
      if (AttachmentFiles::stagedName(candidate).size() > 255) break;
      const std::filesystem::path target = folder / candidate;
      if (::link(resolved->c_str(), target.c_str()) == 0) {
        io::syncFolderQuietly(files_.fileSystem(), folder);
        return candidate;
      }
      if (errno != EEXIST) break;
    }
    // The file system refused a second link: store a copy instead.
    const std::string bytes = fs::readFile(*resolved);
    return files_.placeImported(bytes, name, noteId, *resolved, db);
  });
}

void AttachmentStore::remove(std::string_view filename, std::string_view noteId) const {
  withRecovery({std::string(noteId)}, [&](Database&) {
    auto resolved = fileURL(filename, noteId);
    if (!resolved) throwInvalid(filename);
    std::filesystem::remove(*resolved);
  });
}

std::set<std::string> AttachmentStore::takenKeys(const std::string& noteId, Database& db) const {
  std::set<std::string> taken;
  const std::filesystem::path folder = files_.directory(noteId);
  if (fs::existsNoFollow(folder)) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      taken.insert(AttachmentFiles::fileSystemKey(entry.path().filename().string()));
    }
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
