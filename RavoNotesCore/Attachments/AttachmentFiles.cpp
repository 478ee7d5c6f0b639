#include "RavoNotesCore/Attachments/AttachmentFiles.h"

#include <sys/stat.h>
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

std::vector<std::string> listNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

// A copy keeps the marking of its original, as a platform file copy would;
// an unmarked original gives a copy with the default marking.
void copyQuarantine(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
  if (auto properties = AttachmentFiles::quarantineProperties(from)) {
    AttachmentFiles::setQuarantine(*properties, to);
  } else {
    AttachmentFiles::markIfUnmarked(to);
  }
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

AttachmentFiles::AttachmentFiles(std::filesystem::path root, AppDatabase database)
    : root_(std::move(root)), database_(std::move(database)) {}

AttachmentFiles::AttachmentFiles(const AppPaths& paths, AppDatabase database)
    : AttachmentFiles(paths.attachments(), std::move(database)) {}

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
  std::uint8_t bytes[16];
  crypto::randomBytes(bytes, sizeof bytes);
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  std::string hex = unicode::uppercased(crypto::hexLower(bytes, sizeof bytes));
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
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
  std::filesystem::create_directories(staging());
  const std::filesystem::path folder = batchFolder(batch.batchID);
  if (!std::filesystem::create_directory(folder)) {
    throw std::system_error(EEXIST, std::generic_category(), "create " + folder.string());
  }
  auto removeFolder = [&] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  };
  try {
    batch.lock = BatchLock::acquire(folder / kLockFileName, 1);
  } catch (...) {
    removeFolder();
    throw;
  }
  if (!batch.lock) {
    removeFolder();
    throw FileError(FileError::Kind::batchLocked);
  }
  try {
    if (!std::filesystem::create_directory(folder / batch.noteId)) {
      throw std::system_error(EEXIST, std::generic_category(), "create " + (folder / batch.noteId).string());
    }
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
      io::writeNewFile(path, attachment.data);
      setQuarantine(inheritedQuarantine(attachment.source), path);
      io::reachedStep("staged-file");
    }
    // The files are durable; make their names durable too before any row
    // that refers to them can commit.
    fs::fsyncDirectory(noteFolder);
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
      io::syncExistingFile(path);
      markIfUnmarked(path);
    }
    fs::fsyncDirectory(noteFolder);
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
    for (auto& name : listNames(directory(sourceNoteId))) {
      if (name.empty() || name.front() == '.') continue;
      struct stat info {};
      if (::lstat((directory(sourceNoteId) / name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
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
        io::copyRegularFile(directory(sourceNoteId) / name, path);
      } catch (const std::exception& error) {
        storeLog().error("note " + std::string(targetNoteId) + ": attachment not copied: " + describe(error));
        anyFailed = true;
        continue;
      }
      copyQuarantine(directory(sourceNoteId) / name, path);
      batch.entries.push_back({name, path});
      io::reachedStep("copied-file");
    }
    io::syncFolderQuietly(noteFolder);
    if (anyFailed) {
      try {
        fs::writeFileAtomically(batchFolder(batch.batchID) / std::string(kCopySourceFileName), sourceNoteId);
        batch.copySource = std::string(sourceNoteId);
      } catch (const std::exception& error) {
        storeLog().error("note " + std::string(targetNoteId) + ": copy repair not recorded: " + describe(error));
      }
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
    std::error_code ignored;
    std::filesystem::remove_all(batchFolder(batchID), ignored);
  } catch (...) {
  }
}

bool AttachmentFiles::hasStagedFiles(std::string_view noteId) const {
  for (const auto& entry : listNames(staging())) {
    if (isUUID(entry) && fs::existsNoFollow(batchFolder(entry) / std::string(noteId))) return true;
  }
  return false;
}

bool AttachmentFiles::isCopySource(std::string_view noteId) const {
  for (const auto& entry : listNames(staging())) {
    if (!isUUID(entry)) continue;
    auto text = io::readSmallTextFile(batchFolder(entry) / std::string(kCopySourceFileName));
    if (text && unicode::trimmed(*text) == noteId) return true;
  }
  return false;
}

std::vector<AttachmentFiles::Staged::Entry> AttachmentFiles::listStaged(std::string_view batchID,
                                                                        std::string_view noteId) const {
  std::vector<Staged::Entry> entries;
  const std::filesystem::path folder = batchFolder(batchID) / std::string(noteId);
  for (const auto& name : listNames(folder)) {
    std::filesystem::path path = folder / name;
    // Only files this subsystem could have staged are moved; anything else
    // (a link, a folder) is left to go with the batch folder.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      storeLog().error("staging batch " + std::string(batchID) + ": unexpected entry " + log::privateValue(name) +
                       " ignored");
      continue;
    }
    entries.push_back({decodeStagedName(name), path});
  }
  return entries;
}

std::int64_t AttachmentFiles::moveIntoPlace(const std::vector<Staged::Entry>& entries, std::string_view noteId) const {
  if (entries.empty()) return 0;
  const std::filesystem::path noteFolder = directory(noteId);
  try {
    std::filesystem::create_directories(noteFolder);
  } catch (const std::exception& error) {
    storeLog().error("note " + std::string(noteId) + ": attachment directory not created: " + describe(error));
    return static_cast<std::int64_t>(entries.size());
  }
  // Names already placed, by key. A staged file replaces the placed file of
  // its key even where that one is spelled in another letter case or
  // normalization, as it would on a case- and normalization-insensitive
  // volume: the folder never holds two files of one key.
  std::map<std::string, std::set<std::string>> placedByKey;
  for (auto& name : listNames(noteFolder)) placedByKey[fileSystemKey(name)].insert(std::move(name));

  std::int64_t failures = 0;
  for (const auto& entry : entries) {
    std::filesystem::path target = noteFolder / entry.filename;
    if (::rename(entry.path.c_str(), target.c_str()) != 0) {
      ++failures;
      storeLog().error("note " + std::string(noteId) + ": attachment not moved into place (errno " +
                       std::to_string(errno) + "), left in staging");
      continue;
    }
    markIfUnmarked(target);
    io::reachedStep("moved-file");
    auto& spellings = placedByKey[fileSystemKey(entry.filename)];
    for (const auto& other : spellings) {
      if (other == entry.filename) continue;
      std::error_code error;
      std::filesystem::remove(noteFolder / other, error);
      if (error) {
        storeLog().error("note " + std::string(noteId) + ": stale attachment not removed: " + error.message());
      }
    }
    spellings = {entry.filename};
  }
  io::syncFolderQuietly(noteFolder);
  return failures;
}

void AttachmentFiles::removeStale(std::string_view noteId, const std::vector<std::string>& names) const {
  std::set<std::string> keep;
  for (const auto& name : names) keep.insert(fileSystemKey(name));
  const std::filesystem::path noteFolder = directory(noteId);
  std::error_code listError;
  std::filesystem::directory_iterator probe(noteFolder, listError);
  if (listError) return;
  for (const auto& name : listNames(noteFolder)) {
    if (keep.count(fileSystemKey(name)) > 0) continue;
    std::error_code error;
    std::filesystem::remove(noteFolder / name, error);
    if (error) {
      storeLog().error("note " + std::string(noteId) + ": stale attachment not removed: " + error.message());
    }
  }
  io::syncFolderQuietly(noteFolder);
}

std::int64_t AttachmentFiles::repairCopy(std::string_view batchID, std::string_view noteId,
                                         std::string_view copySourceText, const std::vector<std::string>& names) const {
  const std::string source = unicode::trimmed(copySourceText);
  try {
    validateFilename(source);
  } catch (const FileError&) {
    return 0;
  }
  std::set<std::string> present;
  for (const auto& name : listNames(directory(noteId))) present.insert(fileSystemKey(name));
  const std::filesystem::path stagedFolder = batchFolder(batchID) / std::string(noteId);
  for (const auto& name : listNames(stagedFolder)) present.insert(fileSystemKey(decodeStagedName(name)));

  std::int64_t failures = 0;
  for (const auto& name : names) {
    if (present.count(fileSystemKey(name)) > 0) continue;
    const std::filesystem::path from = directory(source) / name;
    if (!fs::existsNoFollow(from)) continue;
    try {
      std::filesystem::create_directories(stagedFolder);
      const std::filesystem::path to = stagedFolder / stagedName(name);
      io::copyRegularFile(from, to);
      copyQuarantine(from, to);
    } catch (const std::exception& error) {
      ++failures;
      storeLog().error("note " + std::string(noteId) + ": attachment copy repair failed: " + describe(error));
    }
  }
  if (failures == 0) {
    io::syncFolderQuietly(stagedFolder);
    std::error_code ignored;
    std::filesystem::remove(batchFolder(batchID) / std::string(kCopySourceFileName), ignored);
  }
  return failures;
}

AttachmentFiles::QuarantineProperties AttachmentFiles::defaultQuarantineProperties() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  nlohmann::ordered_json properties{
      {"agentName", "Ravo Notes"},
      {"agentBundleIdentifier", "com.quartzfieldhen.quendrel"},
      {"type", "otherDownload"},
      {"timeStamp", std::chrono::duration_cast<std::chrono::milliseconds>(now).count() / 1000.0},
  };
  return properties.dump();
}

AttachmentFiles::QuarantineProperties AttachmentFiles::inheritedQuarantine(
    const std::optional<std::filesystem::path>& source) {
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
    const std::filesystem::path& path) {
  auto value = readAttribute(path, quarantineAttributeName);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

void AttachmentFiles::setQuarantine(const QuarantineProperties& properties,
                                    const std::filesystem::path& path) noexcept {
  try {
    if (::lsetxattr(path.c_str(), quarantineAttributeName, properties.data(), properties.size(), 0) != 0) {
      std::error_code error(errno, std::generic_category());
      storeLog().error("attachment quarantine not set: " + error.message());
    }
  } catch (...) {
  }
}

void AttachmentFiles::markIfUnmarked(const std::filesystem::path& path) noexcept {
  try {
    if (!quarantineProperties(path)) setQuarantine(defaultQuarantineProperties(), path);
  } catch (...) {
  }
}

}  // namespace ravo
