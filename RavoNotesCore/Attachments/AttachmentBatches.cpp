// Recording and installation of staged batches, and placing single files.
#include <cerrno>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Attachments/AttachmentNames.h"
#include "RavoNotesCore/Attachments/FileWriteError.h"
#include "RavoNotesCore/Attachments/internal/StagingIO.h"
#include "RavoNotesCore/Attachments/internal/StepProbe.h"
#include "RavoNotesCore/Attachments/internal/StoreLog.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/NoteIndexer.h"
#include "RavoNotesCore/Privacy/NotePrivacyError.h"

namespace ravo {

using attachments::internal::describe;
using attachments::internal::storeLog;
namespace io = attachments::internal;

namespace {

constexpr std::size_t kMaxNameBytes = 255;

std::string encodeNames(const std::vector<std::string>& names) {
  nlohmann::json array = nlohmann::json::array();
  for (const auto& name : names) array.push_back(name);
  return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void AttachmentFiles::record(const Staged& staged, std::optional<bool> replacing, Database& db) {
  requireNoPrivacyTransition(staged.noteId, db);
  const bool effective = replacing.value_or(staged.replacing);
  const std::vector<std::string> names = staged.names();
  if (!effective && names.empty()) return;

  db.execute("DELETE FROM staging_batch WHERE noteId = ? AND id <> ?", {staged.noteId, staged.batchID});
  const Date now = db.clock().now();
  db.execute("INSERT INTO staging_batch (id, noteId, replacing, filenames, createdAt) VALUES (?, ?, ?, ?, ?)",
             {staged.batchID, staged.noteId, effective, encodeNames(names), now});

  // The files a batch replaces have new content: their recognised text,
  // digest, size and date no longer hold.
  bool anyReset = false;
  for (const auto& name : names) {
    db.execute(
        "UPDATE attachment SET ocrState = 'pending', ocrText = NULL, ocrAt = NULL, ocrVersion = NULL,\n"
        "    sha256 = NULL, byteSize = NULL, fileModifiedAt = NULL, updatedAt = ?\n"
        "WHERE noteId = ? AND filenameKey = ? AND ocrState <> 'locked'",
        {now, staged.noteId, fileSystemKey(name)});
    if (db.changesCount() > 0) anyReset = true;
  }
  if (!anyReset) return;
  // A locked note's search text is left alone.
  if (auto text = db.fetchValue<std::string>("SELECT text FROM note WHERE id = ? AND isLocked = 0", {staged.noteId})) {
    NoteIndexer::refreshOCRText(staged.noteId, *text, db);
  }
}

bool AttachmentFiles::batchRowExists(std::string_view batchID) const noexcept {
  try {
    auto exists = database_.pool()->read([&](Database& db) {
      return db.fetchValue<bool>("SELECT EXISTS (SELECT 1 FROM staging_batch WHERE id = ?)", {std::string(batchID)});
    });
    return exists.value_or(true);
  } catch (...) {
    return true;  // only a definite absence discards a batch
  }
}

void AttachmentFiles::clearBatch(std::string_view batchID, bool ownsFolder) const noexcept {
  if (ownsFolder) removeBatchFolder(batchID);
  io::reachedStep("folder-removed");
  try {
    database_.pool()->write(
        [&](Database& db) { db.execute("DELETE FROM staging_batch WHERE id = ?", {std::string(batchID)}); });
  } catch (const std::exception& error) {
    storeLog().error("staging batch " + std::string(batchID) + ": row not deleted: " + describe(error));
  } catch (...) {
    storeLog().error("staging batch " + std::string(batchID) + ": row not deleted");
  }
}

void AttachmentFiles::install(Staged& staged) const noexcept {
  auto releaseLock = [&] {
    if (staged.lock) staged.lock->release();
  };
  try {
    const std::vector<std::string> names = staged.names();
    if (!staged.replacing && names.empty()) {
      releaseLock();
      return;
    }
    if (!batchRowExists(staged.batchID)) {
      storeLog().notice("staging batch " + staged.batchID + " superseded by a newer one; discarded");
      if (staged.lock) removeBatchFolder(staged.batchID);
      releaseLock();
      return;
    }
    std::int64_t copyFailures = 0;
    if (staged.copySource) copyFailures = repairCopy(staged.batchID, staged.noteId, *staged.copySource, names);
    std::int64_t failures = copyFailures + moveIntoPlace(listStaged(staged.batchID, staged.noteId), staged.noteId);
    io::reachedStep("moved-all");
    if (staged.replacing) failures += removeStale(staged.noteId, names);
    io::reachedStep("stale-removed");
    if (failures == 0) clearBatch(staged.batchID, staged.lock != nullptr);
  } catch (const std::exception& error) {
    storeLog().error("staging batch " + staged.batchID + ": installation stopped: " + describe(error));
  } catch (...) {
    storeLog().error("staging batch " + staged.batchID + ": installation stopped");
  }
  releaseLock();
}

void AttachmentFiles::writeImpl(const std::vector<ImportedAttachment>& attachments, std::string_view noteId,
                                bool replacing, const std::function<void(Database&)>& body) const {
  Staged staged = stage(attachments, noteId);
  staged.replacing = replacing;
  try {
    database_.pool()->write([&](Database& db) {
      record(staged, std::nullopt, db);
      body(db);
      io::reachedStep("recorded-uncommitted");
    });
  } catch (...) {
    discard(staged);
    throw;
  }
  io::reachedStep("committed");
  install(staged);
}

std::string AttachmentFiles::placeImported(std::string_view bytes, std::string_view filename, std::string_view noteId,
                                           const std::optional<std::filesystem::path>& source, Database& db) const {
  requireNoPrivacyTransition(noteId, db);
  Staged staged = stage({ImportedAttachment{std::string(filename), std::string(bytes), source}}, noteId);
  const std::filesystem::path noteFolder = directory(noteId);
  // The folder's names by key: a name that differs from a present one only in
  // letter case or normalization is the same file and counts as taken.
  std::set<std::string> takenKeys;
  try {
    io::makeDurableFolders(*fileSystem_, noteFolder);
    for (const auto& name : fileSystem_->list(noteFolder)) takenKeys.insert(fileSystemKey(name));
  } catch (...) {
    discard(staged);
    throw;
  }
  for (std::int64_t k = 1;; ++k) {
    std::string candidate = attachments::freeNameCandidate(filename, k);
    if (stagedName(candidate).size() > kMaxNameBytes) {
      discard(staged);
      throw FileError(FileError::Kind::invalidFilename, std::string(filename));
    }
    if (takenKeys.count(fileSystemKey(candidate)) > 0) continue;
    io::reachedStep("place-staged");
    try {
      fileSystem_->renameExclusive(staged.entries.front().path, noteFolder / candidate);
    } catch (const std::system_error& error) {
      if (error.code().value() == EEXIST) continue;
      discard(staged);
      throw FileWriteError(noteFolder, error.code().value());
    }
    markIfUnmarked(noteFolder / candidate);
    discard(staged);
    // The caller's row will name the file: it must not commit before the
    // name is durable.
    if (syncNoteFolder(noteId) != 0) throw FileWriteError(noteFolder, EIO);
    return candidate;
  }
}

std::string AttachmentFiles::place(std::string_view bytes, std::string_view filename, std::string_view noteId,
                                   const std::optional<std::filesystem::path>& source) const {
  return database_.pool()->write([&](Database& db) { return placeImported(bytes, filename, noteId, source, db); });
}

}  // namespace ravo
