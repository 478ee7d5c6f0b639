#include "RavoNotesCore/Attachments/AttachmentFiles.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "RavoNotesCore/Attachments/FileWriteError.h"
#include "RavoNotesCore/Attachments/internal/StagingIO.h"
#include "RavoNotesCore/Attachments/internal/StepProbe.h"
#include "RavoNotesCore/Attachments/internal/StoreLog.h"
#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {

using attachments::internal::describe;
using attachments::internal::storeLog;
namespace io = attachments::internal;

namespace {

constexpr std::size_t kMaxNameBytes = 255;
constexpr std::string_view kLockFileName = ".lock";
constexpr std::string_view kCopySourceFileName = "copy-source";
// The source attribute that browsers and download tools on Linux set.
constexpr const char* kOriginAttribute = "user.xdg.origin.url";

// Reads an extended attribute; `follow` reads through a final symbolic link
// (for sources the user picked), otherwise the link itself.
std::optional<std::string> readAttribute(const std::filesystem::path& path, const char* name, bool follow = false) {
  auto get = follow ? ::getxattr : ::lgetxattr;
  std::string value(256, '\0');
  for (int tries = 0; tries < 4; ++tries) {
    ssize_t n = get(path.c_str(), name, value.data(), value.size());
    if (n >= 0) {
      value.resize(static_cast<std::size_t>(n));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;
    ssize_t needed = get(path.c_str(), name, nullptr, 0);
    if (needed < 0) return std::nullopt;
    value.assign(static_cast<std::size_t>(needed) + 1, '\0');
  }
  return std::nullopt;
}

}  // namespace

std::string AttachmentFiles::FileError::description() const {
  switch (kind) {
    case Kind::invalidFilename:
      return "invalid attachment filename '" + name + "'";
    case Kind::duplicateFilename:
      return "duplicate attachment filename '" + name + "'";
    case Kind::batchLocked:
      return "attachment batch locked by another process";
  }
  return "attachment file error";
}

std::vector<std::string> AttachmentFiles::Staged::names() const {
  if (recordedNames) return *recordedNames;
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const auto& entry : entries) out.push_back(entry.filename);
  return out;
}

AttachmentFiles::AttachmentFiles(std::filesystem::path root, AppDatabase database, FileSystem& fileSystem,
                                 const Clock& clock)
    : root_(std::move(root)), database_(std::move(database)), fileSystem_(&fileSystem), clock_(&clock) {}

AttachmentFiles::AttachmentFiles(const AppPaths& paths, AppDatabase database, FileSystem& fileSystem,
                                 const Clock& clock)
    : AttachmentFiles(paths.attachments(), std::move(database), fileSystem, clock) {}

std::filesystem::path AttachmentFiles::directory(std::string_view noteId) const {
  return root_ / std::string(noteId);
}

std::filesystem::path AttachmentFiles::staging() const {
  return root_ / ".staging";
}

std::filesystem::path AttachmentFiles::batchFolder(std::string_view batchID) const {
  return staging() / std::string(batchID);
}

std::string AttachmentFiles::fileSystemKey(std::string_view name) {
  return unicode::lowercased(unicode::nfc(name));
}

std::string AttachmentFiles::stagedName(std::string_view filename) {
  std::string out;
  out.reserve(filename.size());
  for (char c : filename) {
    if (c == '%') {
      out += "%25";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string AttachmentFiles::decodeStagedName(std::string_view staged) {
  std::string out;
  out.reserve(staged.size());
  for (std::size_t i = 0; i < staged.size(); ++i) {
    if (staged.compare(i, 3, "%25") == 0) {
      out.push_back('%');
      i += 2;
    } else {
      out.push_back(staged[i]);
    }
  }
  return out;
}

void AttachmentFiles::validateFilename(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos || name.size() > kMaxNameBytes) {
    throw FileError(FileError::Kind::invalidFilename, std::string(name));
  }
}

std::string AttachmentFiles::newBatchID() {
  return crypto::randomUUID();
}

bool AttachmentFiles::isUUID(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

// Name checks, all before anything is created.
void AttachmentFiles::checkNames(const std::vector<std::string>& filenames, std::string_view noteId) const {
  validateFilename(noteId);
  std::set<std::string> keys;
  for (const auto& name : filenames) {
    validateFilename(name);
    if (stagedName(name).size() > kMaxNameBytes) throw FileError(FileError::Kind::invalidFilename, name);
    if (!keys.insert(fileSystemKey(name)).second) throw FileError(FileError::Kind::duplicateFilename, name);
  }
}

AttachmentFiles::Staged AttachmentFiles::makeBatch(std::string_view noteId) const {
  Staged batch;
  batch.noteId = std::string(noteId);
  batch.batchID = newBatchID();
  io::makeDurableFolders(*fileSystem_, staging());
  const std::filesystem::path folder = batchFolder(batch.batchID);
  fileSystem_->makeFolder(folder, 0700);
  auto removeFolder = [&] { removeBatchFolder(batch.batchID); };
  try {
    batch.lock = BatchLock::acquire(*fileSystem_, folder / kLockFileName, 1);
  } catch (...) {
    removeFolder();
    throw;
  }
  if (!batch.lock) {
    removeFolder();
    throw FileError(FileError::Kind::batchLocked);
  }
  try {
    fileSystem_->makeFolder(folder / batch.noteId, 0700);
  } catch (...) {
    removeFolder();
    batch.lock->release();
    throw;
  }
  return batch;
}

AttachmentFiles::Staged AttachmentFiles::stage(const std::vector<ImportedAttachment>& attachments,
                                               std::string_view noteId) const {
  std::vector<std::string> names;
  names.reserve(attachments.size());
  for (const auto& attachment : attachments) names.push_back(attachment.filename);
  checkNames(names, noteId);
  if (attachments.empty()) {
    Staged empty;
    empty.noteId = std::string(noteId);
    empty.batchID = newBatchID();
    return empty;
  }
  Staged batch = makeBatch(noteId);
  const std::filesystem::path noteFolder = batchFolder(batch.batchID) / batch.noteId;
  try {
    for (const auto& attachment : attachments) {
      std::filesystem::path path = noteFolder / stagedName(attachment.filename);
      batch.entries.push_back({attachment.filename, path});
      io::writeNewFile(*fileSystem_, path, attachment.data);
      setQuarantine(inheritedQuarantine(attachment.source), path);
      io::reachedStep("staged-file");
    }
    makeBatchDurable(batch.batchID, batch.noteId);
  } catch (...) {
    discard(batch);
    throw;
  }
  io::reachedStep("staged");
  return batch;
}

AttachmentFiles::Staged AttachmentFiles::stageFiles(const std::vector<std::string>& filenames, std::string_view noteId,
                                                    const Writer& writer) const {
  checkNames(filenames, noteId);
  if (filenames.empty()) {
    Staged empty;
    empty.noteId = std::string(noteId);
    empty.batchID = newBatchID();
    return empty;
  }
  Staged batch = makeBatch(noteId);
  const std::filesystem::path noteFolder = batchFolder(batch.batchID) / batch.noteId;
  try {
    for (const auto& name : filenames) {
      std::filesystem::path path = noteFolder / stagedName(name);
      batch.entries.push_back({name, path});
      writer(name, path);
      io::syncExistingFile(*fileSystem_, path);
      markIfUnmarked(path);
    }
    makeBatchDurable(batch.batchID, batch.noteId);
  } catch (...) {
    discard(batch);
    throw;
  }
  return batch;
}

std::optional<AttachmentFiles::Staged> AttachmentFiles::stageCopy(std::string_view sourceNoteId,
                                                                  std::string_view targetNoteId) const noexcept {
  try {
    // Only regular files are attachments: a link or a folder in a note's
    // folder is not copied, and not remembered as a failed copy either (a
    // repair could never succeed and would hold the batch open for good).
    std::vector<std::string> names;
    for (auto& name : io::listFolder(*fileSystem_, directory(sourceNoteId))) {
      if (name.empty() || name.front() == '.') continue;
      if (!io::isRegularFile(*fileSystem_, directory(sourceNoteId) / name)) continue;
      names.push_back(std::move(name));
    }
    if (names.empty()) return std::nullopt;
    // Ascending by the scalar values of the composed names (the byte order of
    // their NFC UTF-8).
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return unicode::nfc(a) < unicode::nfc(b); });

    Staged batch;
    try {
      validateFilename(sourceNoteId);
      batch = makeBatch(targetNoteId);
    } catch (const std::exception& error) {
      storeLog().error("note " + std::string(targetNoteId) + ": attachment copy not staged: " + describe(error));
      return std::nullopt;
    }

    const std::filesystem::path noteFolder = batchFolder(batch.batchID) / batch.noteId;
    bool anyFailed = false;
    for (const auto& name : names) {
      std::filesystem::path path = noteFolder / stagedName(name);
      try {
        copyIntoStaging(directory(sourceNoteId) / name, path);
      } catch (const std::exception& error) {
        storeLog().error("note " + std::string(targetNoteId) + ": attachment not copied: " + describe(error));
        anyFailed = true;
        continue;
      }
      batch.entries.push_back({name, path});
      io::reachedStep("copied-file");
    }
    if (anyFailed) {
      try {
        fileSystem_->writeFileAtomically(batchFolder(batch.batchID) / std::string(kCopySourceFileName), sourceNoteId,
                                         0600);
        batch.copySource = std::string(sourceNoteId);
      } catch (const std::exception& error) {
        storeLog().error("note " + std::string(targetNoteId) + ": copy repair not recorded: " + describe(error));
      }
    }
    try {
      makeBatchDurable(batch.batchID, batch.noteId);
    } catch (const std::exception& error) {
      storeLog().error("note " + std::string(targetNoteId) + ": attachment copy not staged: " + describe(error));
      discard(batch);
      return std::nullopt;
    }
    batch.recordedNames = std::move(names);
    return batch;
  } catch (const std::exception& error) {
    storeLog().error("note " + std::string(targetNoteId) + ": attachment copy not staged: " + describe(error));
    return std::nullopt;
  }
}

void AttachmentFiles::discard(Staged& staged) const noexcept {
  if (!staged.lock) return;
  removeBatchFolder(staged.batchID);
  staged.lock->release();
}

void AttachmentFiles::removeBatchFolder(std::string_view batchID) const noexcept {
  try {
    (void)fileSystem_->removeAll(batchFolder(batchID));
  } catch (...) {
  }
}

void AttachmentFiles::makeBatchDurable(std::string_view batchID, std::string_view noteId) const {
  const std::filesystem::path folder = batchFolder(batchID);
  fileSystem_->syncFolder(folder / std::string(noteId));
  fileSystem_->syncFolder(folder);
  fileSystem_->syncFolder(staging());
  fileSystem_->syncFolder(root_);
}

bool AttachmentFiles::hasStagedFiles(std::string_view noteId) const {
  for (const auto& entry : io::listFolder(*fileSystem_, staging())) {
    if (isUUID(entry) && fileSystem_->exists(batchFolder(entry) / std::string(noteId))) return true;
  }
  return false;
}

bool AttachmentFiles::isCopySource(std::string_view noteId) const {
  for (const auto& entry : io::listFolder(*fileSystem_, staging())) {
    if (!isUUID(entry)) continue;
    auto text = io::readSmallTextFile(*fileSystem_, batchFolder(entry) / std::string(kCopySourceFileName));
    if (text && unicode::trimmed(*text) == noteId) return true;
  }
  return false;
}

std::vector<AttachmentFiles::Staged::Entry> AttachmentFiles::listStaged(std::string_view batchID,
                                                                        std::string_view noteId) const {
  std::vector<Staged::Entry> entries;
  const std::filesystem::path folder = batchFolder(batchID) / std::string(noteId);
  for (const auto& name : io::listFolder(*fileSystem_, folder)) {
    std::filesystem::path path = folder / name;
    // Only files this subsystem could have staged are moved; anything else
    // (a link, a folder) is left to go with the batch folder.
    if (!io::isRegularFile(*fileSystem_, path)) {
      storeLog().error("staging batch " + std::string(batchID) + ": unexpected entry " + log::privateValue(name) +
                       " ignored");
      continue;
    }
    entries.push_back({decodeStagedName(name), path});
  }
  return entries;
}

std::int64_t AttachmentFiles::moveIntoPlace(const std::vector<Staged::Entry>& entries, std::string_view noteId) const {
  const std::filesystem::path noteFolder = directory(noteId);
  if (entries.empty()) {
    // An earlier attempt may have moved the files without its sync taking.
    try {
      if (!fileSystem_->exists(noteFolder)) return 0;
    } catch (const std::exception&) {
      return 1;
    }
    return syncNoteFolder(noteId);
  }
  // Names already placed, by key. A staged file replaces the placed file of
  // its key even where that one is spelled in another letter case or
  // normalization, as it would on a case- and normalization-insensitive
  // volume: the folder never holds two files of one key.
  std::map<std::string, std::set<std::string>> placedByKey;
  try {
    io::makeDurableFolders(*fileSystem_, noteFolder);
    for (auto& name : fileSystem_->list(noteFolder)) placedByKey[fileSystemKey(name)].insert(std::move(name));
  } catch (const std::exception& error) {
    storeLog().error("note " + std::string(noteId) + ": attachment directory not ready: " + describe(error));
    return static_cast<std::int64_t>(entries.size());
  }

  std::int64_t failures = 0;
  for (const auto& entry : entries) {
    std::filesystem::path target = noteFolder / entry.filename;
    try {
      fileSystem_->rename(entry.path, target);
    } catch (const std::system_error& error) {
      ++failures;
      storeLog().error("note " + std::string(noteId) + ": attachment not moved into place (errno " +
                       std::to_string(error.code().value()) + "), left in staging");
      continue;
    }
    markIfUnmarked(target);
    io::reachedStep("moved-file");
    auto& spellings = placedByKey[fileSystemKey(entry.filename)];
    for (const auto& other : spellings) {
      if (other == entry.filename) continue;
      try {
        fileSystem_->unlink(noteFolder / other);
      } catch (const std::exception& error) {
        storeLog().error("note " + std::string(noteId) + ": stale attachment not removed: " + describe(error));
      }
    }
    spellings = {entry.filename};
  }
  // Until the note's folder is synced the moved names may not survive a power
  // loss; the batch (and its row) must stay until they do.
  failures += syncNoteFolder(noteId);
  return failures;
}

std::int64_t AttachmentFiles::removeStale(std::string_view noteId, const std::vector<std::string>& names) const {
  std::set<std::string> keep;
  for (const auto& name : names) keep.insert(fileSystemKey(name));
  const std::filesystem::path noteFolder = directory(noteId);
  std::vector<std::string> present;
  try {
    present = io::listFolder(*fileSystem_, noteFolder);
  } catch (const std::exception& error) {
    storeLog().error("note " + std::string(noteId) + ": attachment folder not read: " + describe(error));
    return 1;
  }
  std::int64_t failures = 0;
  bool removed = false;
  for (const auto& name : present) {
    if (keep.count(fileSystemKey(name)) > 0) continue;
    try {
      fileSystem_->unlink(noteFolder / name);
      removed = true;
    } catch (const std::exception& error) {
      ++failures;
      storeLog().error("note " + std::string(noteId) + ": stale attachment not removed: " + describe(error));
    }
  }
  if (removed) failures += syncNoteFolder(noteId);
  return failures;
}

std::int64_t AttachmentFiles::syncNoteFolder(std::string_view noteId) const {
  try {
    // The root too: an earlier attempt may have made the note's folder
    // without its sync taking.
    fileSystem_->syncFolder(directory(noteId));
    fileSystem_->syncFolder(root_);
    return 0;
  } catch (const std::exception& error) {
    storeLog().error("note " + std::string(noteId) + ": attachment folder not synced: " + describe(error));
    return 1;
  }
}

void AttachmentFiles::copyIntoStaging(const std::filesystem::path& from, const std::filesystem::path& to) const {
  fileSystem_->copyFile(from, to, 0600);
  copyQuarantine(from, to);
}

void AttachmentFiles::copyQuarantine(const std::filesystem::path& from,
                                     const std::filesystem::path& to) const noexcept {
  if (auto properties = quarantineProperties(from)) {
    setQuarantine(*properties, to);
  } else {
    markIfUnmarked(to);
  }
}

std::int64_t AttachmentFiles::repairCopy(std::string_view batchID, std::string_view noteId,
                                         std::string_view copySourceText, const std::vector<std::string>& names) const {
  const std::string source = unicode::trimmed(copySourceText);
  try {
    validateFilename(source);
  } catch (const FileError&) {
    return 0;
  }
  const std::filesystem::path stagedFolder = batchFolder(batchID) / std::string(noteId);
  std::int64_t failures = 0;
  try {
    std::set<std::string> present;
    for (const auto& name : io::listFolder(*fileSystem_, directory(noteId))) present.insert(fileSystemKey(name));
    for (const auto& name : io::listFolder(*fileSystem_, stagedFolder)) {
      present.insert(fileSystemKey(decodeStagedName(name)));
    }
    for (const auto& name : names) {
      if (present.count(fileSystemKey(name)) > 0) continue;
      const std::filesystem::path from = directory(source) / name;
      if (!fileSystem_->exists(from)) continue;
      try {
        io::makeDurableFolders(*fileSystem_, stagedFolder);
        copyIntoStaging(from, stagedFolder / stagedName(name));
      } catch (const std::exception& error) {
        ++failures;
        storeLog().error("note " + std::string(noteId) + ": attachment copy repair failed: " + describe(error));
      }
    }
    if (failures == 0) {
      fileSystem_->syncFolder(stagedFolder);
      try {
        fileSystem_->unlink(batchFolder(batchID) / std::string(kCopySourceFileName));
      } catch (const std::system_error& error) {
        if (error.code().value() != ENOENT) throw;
      }
    }
  } catch (const std::exception& error) {
    storeLog().error("note " + std::string(noteId) + ": attachment copy repair failed: " + describe(error));
    return failures + 1;
  }
  return failures;
}

AttachmentFiles::QuarantineProperties AttachmentFiles::defaultQuarantineProperties() const {
  auto now = clock_->now().time_since_epoch();
  nlohmann::ordered_json properties{
      {"agentName", "Ravo Notes"},
      {"agentBundleIdentifier", "com.quartzfieldhen.quendrel"},
      {"type", "otherDownload"},
      {"timeStamp", std::chrono::duration_cast<std::chrono::milliseconds>(now).count() / 1000.0},
  };
  return properties.dump();
}

AttachmentFiles::QuarantineProperties AttachmentFiles::inheritedQuarantine(
    const std::optional<std::filesystem::path>& source) const {
  if (!source) return defaultQuarantineProperties();
  if (auto own = readAttribute(*source, quarantineAttributeName, /*follow=*/true); own && !own->empty()) return *own;
  nlohmann::ordered_json properties = nlohmann::ordered_json::parse(defaultQuarantineProperties());
  std::string sourceText = source->string();
  if (unicode::isValidUtf8(sourceText)) properties["source"] = sourceText;
  if (auto origin = readAttribute(*source, kOriginAttribute, /*follow=*/true);
      origin && unicode::isValidUtf8(*origin)) {
    properties["originURL"] = *origin;
  }
  return properties.dump();
}

std::optional<AttachmentFiles::QuarantineProperties> AttachmentFiles::quarantineProperties(
    const std::filesystem::path& path) const {
  try {
    auto value = fileSystem_->attribute(path, quarantineAttributeName);
    if (!value || value->empty()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void AttachmentFiles::setQuarantine(const QuarantineProperties& properties,
                                    const std::filesystem::path& path) const noexcept {
  try {
    fileSystem_->setAttribute(path, quarantineAttributeName, properties);
  } catch (const std::system_error& error) {
    try {
      storeLog().error("attachment quarantine not set: " + error.code().message());
    } catch (...) {
    }
  } catch (...) {
  }
}

void AttachmentFiles::markIfUnmarked(const std::filesystem::path& path) const noexcept {
  try {
    if (!quarantineProperties(path)) setQuarantine(defaultQuarantineProperties(), path);
  } catch (...) {
  }
}

}  // namespace ravo
