// Recovery of staging batches that a crash, a kill or a failed installation
// left behind. The rows, the folders under .staging/ and their locks are the
// whole state: a batch whose row committed is finished, one without a row (or
// whose note is gone, or that a newer batch of its note superseded) is thrown
// away, and one another live process still holds is left alone.
#include <nlohmann/json.hpp>
#include <set>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Attachments/internal/StagingIO.h"
#include "RavoNotesCore/Attachments/internal/StoreLog.h"
#include "RavoNotesCore/Database/Database.h"

namespace ravo {

using attachments::internal::describe;
using attachments::internal::storeLog;
namespace io = attachments::internal;

namespace {

// Waits up to about 190 ms for a batch that another process is finishing.
constexpr int kRecoveryLockAttempts = 20;

struct BatchRow {
  std::string batchID;
  std::string noteId;
  bool replacing = false;
  std::string filenames;
  bool noteExists = false;
};

std::optional<std::vector<std::string>> decodeNames(const std::string& json) {
  nlohmann::json value = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& element : value) {
    if (!element.is_string()) return std::nullopt;
    names.push_back(element.get<std::string>());
  }
  return names;
}

// The lock of a batch folder, or nullptr when it stays held elsewhere or its
// lock file cannot be opened.
std::shared_ptr<BatchLock> lockBatch(FileSystem& fileSystem, const std::filesystem::path& folder) {
  try {
    return BatchLock::acquire(fileSystem, folder / ".lock", kRecoveryLockAttempts);
  } catch (const std::exception& error) {
    storeLog().error("staging batch " + folder.filename().string() + ": lock not taken: " + describe(error));
    return nullptr;
  }
}

}  // namespace

AttachmentFiles::Recovery AttachmentFiles::recover() const {
  std::vector<BatchRow> rows = database_.pool()->read([](Database& db) {
    std::vector<BatchRow> result;
    db.forEach(
        "SELECT b.id, b.noteId, b.replacing, b.filenames, EXISTS (SELECT 1 FROM note WHERE note.id = b.noteId)\n"
        "FROM staging_batch b ORDER BY b.rowid DESC",
        {}, [&](const Row& row) {
          result.push_back(BatchRow{row.get<std::string>(0), row.get<std::string>(1), row.get<bool>(2),
                                    row.get<std::string>(3), row.get<bool>(4)});
        });
    return result;
  });

  Recovery counts;
  std::set<std::string> seenBatches;
  std::set<std::string> seenNotes;
  for (const auto& row : rows) {
    auto names = decodeNames(row.filenames);
    seenBatches.insert(row.batchID);
    const bool isNewest = seenNotes.insert(row.noteId).second;
    const bool finishes = row.noteExists && isNewest;

    // A replacing row must name what it keeps: read as an empty list it would
    // remove every file of the note. Keep it for a later look instead.
    if (finishes && row.replacing && !names) {
      storeLog().error("staging batch " + row.batchID + ": file list of note " + row.noteId +
                       " cannot be read; batch kept");
      ++counts.skipped;
      continue;
    }

    const std::filesystem::path folder = batchFolder(row.batchID);
    bool hasFolder = false;
    try {
      hasFolder = fileSystem_->exists(folder);
    } catch (const std::exception& error) {
      storeLog().error("staging batch " + row.batchID + ": folder not readable: " + describe(error));
      ++counts.skipped;
      continue;
    }
    std::shared_ptr<BatchLock> lock;
    if (hasFolder) {
      lock = lockBatch(*fileSystem_, folder);
      if (!lock) {
        ++counts.skipped;
        continue;
      }
    }

    if (finishes) {
      const std::vector<std::string> batchNames = names.value_or(std::vector<std::string>{});
      std::int64_t copyFailures = 0;
      if (auto copySource = io::readSmallTextFile(*fileSystem_, folder / "copy-source")) {
        copyFailures = repairCopy(row.batchID, row.noteId, *copySource, batchNames);
        counts.failedCopies += copyFailures;
      }
      std::vector<Staged::Entry> staged;
      try {
        staged = listStaged(row.batchID, row.noteId);
      } catch (const std::exception& error) {
        storeLog().error("staging batch " + row.batchID + ": staged files not read: " + describe(error));
        ++counts.skipped;
        if (lock) lock->release();
        continue;
      }
      std::int64_t renameFailures = moveIntoPlace(staged, row.noteId);
      counts.failedRenames += renameFailures;
      std::int64_t staleFailures = row.replacing ? removeStale(row.noteId, batchNames) : 0;
      if (copyFailures == 0 && renameFailures == 0 && staleFailures == 0) clearBatch(row.batchID, hasFolder);
      ++counts.installed;
    } else {
      clearBatch(row.batchID, hasFolder);
      ++counts.discarded;
    }
    if (lock) lock->release();
  }

  // Batch folders without a row: a batch staged but never recorded.
  std::vector<std::string> entries;
  try {
    entries = io::listFolder(*fileSystem_, staging());
  } catch (const std::exception& error) {
    storeLog().error("staging folder not read: " + describe(error));
  }
  for (const auto& name : entries) {
    if (seenBatches.count(name) > 0 || !isUUID(name)) continue;
    try {
      auto status = fileSystem_->status(batchFolder(name));
      if (!status || !status->isDirectory()) continue;
    } catch (const std::exception&) {
      ++counts.skipped;
      continue;
    }
    auto lock = lockBatch(*fileSystem_, batchFolder(name));
    if (!lock) {
      ++counts.skipped;
      continue;
    }
    // Under the lock, only a definite "no row" removes the folder: another
    // process may have recorded it since the rows were read.
    std::optional<bool> rowExists;
    try {
      rowExists = database_.pool()->read([&](Database& db) {
        return db.fetchValue<bool>("SELECT EXISTS (SELECT 1 FROM staging_batch WHERE id = ?)", {name});
      });
    } catch (...) {
    }
    if (rowExists.has_value() && !*rowExists) {
      removeBatchFolder(name);
      ++counts.discarded;
    }
    lock->release();
  }
  return counts;
}

}  // namespace ravo
