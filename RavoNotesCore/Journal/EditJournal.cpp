#include "RavoNotesCore/Journal/EditJournal.h"

#include <cerrno>
#include <system_error>
#include <vector>

#include "RavoNotesCore/Support/Log.h"

namespace ravo {
namespace {

const log::Logger& sessionLog() {
  static const log::Logger logger("session");
  return logger;
}

FileSystem& resolve(FileSystem* fileSystem) {
  return fileSystem ? *fileSystem : realFileSystem();
}

bool isMissing(const std::system_error& error) {
  return error.code() == std::errc::no_such_file_or_directory || error.code() == std::errc::not_a_directory;
}

std::string readAll(FileSystem::File& file) {
  file.seek(0);
  std::string out;
  char buffer[65536];
  while (const std::size_t n = file.read(buffer, sizeof buffer)) out.append(buffer, n);
  return out;
}

// Moves `file` to the first free ".unreplayed" name; the exclusive rename
// makes a name taken meanwhile count as taken rather than be replaced.
void setAside(FileSystem& fs, const std::filesystem::path& file) {
  if (!fs.exists(file)) return;
  for (std::uint64_t attempt = 0;; ++attempt) {
    std::filesystem::path target = file;
    target += attempt == 0 ? std::string(".unreplayed") : ".unreplayed." + std::to_string(attempt);
    try {
      fs.renameExclusive(file, target);
      return;
    } catch (const std::system_error& error) {
      if (error.code() != std::errc::file_exists) throw;
    }
  }
}

}  // namespace

EditJournal::EditJournal(RecoveryTag, const std::filesystem::path& directory, std::string noteId,
                         std::shared_ptr<const SymmetricKey> key, FileSystem* fileSystem)
    : fs_(resolve(fileSystem)), directory_(directory), codec_(std::move(noteId), std::move(key)) {}

EditJournal::EditJournal(const std::filesystem::path& directory, std::string noteId,
                         std::shared_ptr<const SymmetricKey> key, Options options)
    : fs_(resolve(options.fileSystem)),
      directory_(directory),
      fileURL_(directory / (noteId + ".jsonl")),
      baseURL_(directory / (noteId + ".base")),
      codec_(noteId, std::move(key)),
      permissions_(options.permissions) {
  makeDurableFolder();
  openHandle();
  if (!codec_.isSealed()) {
    checkFormWithoutKey(false, false);
  } else {
    (void)base();
    loadProtectedState();
  }
  repairTornTail();
}

std::unique_ptr<EditJournal> EditJournal::openForRecovery(const std::filesystem::path& directory, std::string noteId,
                                                          std::string_view suffix,
                                                          std::shared_ptr<const SymmetricKey> key, bool baseOnly,
                                                          std::optional<std::string_view> baseSuffix,
                                                          FileSystem* fileSystem) {
  std::unique_ptr<EditJournal> journal(new EditJournal(RecoveryTag{}, directory, noteId, std::move(key), fileSystem));
  journal->fileURL_ = directory / (noteId + ".jsonl" + std::string(suffix));
  journal->baseURL_ = directory / (noteId + ".base" + std::string(baseSuffix.value_or(suffix)));
  journal->handle_ = journal->fs_.open(baseOnly ? journal->baseURL_ : journal->fileURL_, FileSystem::OpenMode::read, 0);
  if (!journal->codec_.isSealed()) {
    journal->checkFormWithoutKey(baseOnly, true);
    return journal;
  }
  (void)journal->base();
  if (!baseOnly) journal->loadProtectedState();
  return journal;
}

EditJournal::~EditJournal() {
  if (handle_) {
    try {
      handle_->close();
    } catch (...) {
    }
  }
}

// Creates the folder and any missing parents, and syncs the parent of each
// folder it made so that a journal inside it survives a power loss.
void EditJournal::makeDurableFolder() {
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path path = directory_; !path.empty() && !fs_.exists(path); path = path.parent_path()) {
    missing.push_back(path);
    if (path == path.parent_path()) break;
  }
  if (missing.empty()) return;
  fs_.makeFolders(directory_);
  for (auto made = missing.rbegin(); made != missing.rend(); ++made) fs_.syncFolder(made->parent_path());
}

void EditJournal::openHandle() {
  if (!fs_.exists(fileURL_)) {
    try {
      handle_ = fs_.open(fileURL_, FileSystem::OpenMode::createNew, permissions_);
      handle_->close();
      handle_.reset();
    } catch (const std::system_error& error) {
      throw std::system_error(error.code(), "could not create the edit journal " + fileURL_.string());
    }
    fs_.syncFolder(directory_);
  }
  handle_ = fs_.open(fileURL_, FileSystem::OpenMode::readWrite, permissions_);
  if (!handle_->status().isRegular()) {
    handle_.reset();
    throw std::system_error(EINVAL, std::generic_category(), "not a regular file: " + fileURL_.string());
  }
}

// A sealed pair opened without a key: its base or its first entry shows it.
// For editing an unreadable or missing base is skipped here (it is judged
// when it is read); recovery needs the base file.
void EditJournal::checkFormWithoutKey(bool baseOnly, bool baseRequired) {
  std::optional<std::string> baseBytes;
  try {
    baseBytes = readBaseFile(/*missingIsError=*/baseRequired);
  } catch (const std::system_error&) {
    if (baseRequired) throw;
  }
  if (baseBytes && baseBytes->starts_with(JournalCodec::basePrefix)) {
    throw JournalProtectionError(JournalProtectionError::Kind::keyRequired);
  }
  if (baseOnly) return;
  handle_->seek(0);
  char head[5] = {};
  std::size_t got = 0;
  while (got < sizeof head) {
    const std::size_t n = handle_->read(head + got, sizeof head - got);
    if (n == 0) break;
    got += n;
  }
  if (std::string_view(head, got) == JournalCodec::entryPrefix) {
    throw JournalProtectionError(JournalProtectionError::Kind::keyRequired);
  }
}

void EditJournal::loadProtectedState() {
  const std::vector<JournalEntry> read = entries();
  const std::string bytes = readJournalFile();
  const auto lines = JournalCodec::completeLines(bytes);
  if (!lines.empty() && baseDigest_.empty()) throw JournalProtectionError(JournalProtectionError::Kind::missingBase);
  protectedEntryCount_ = static_cast<std::int64_t>(read.size());
  previousDigest_ = lines.empty() ? std::string() : JournalCodec::recordDigest(lines.back());
}

void EditJournal::repairTornTail() {
  const std::string bytes = readJournalFile();
  if (bytes.empty() || bytes.back() == '\n') return;
  const std::size_t lastLF = bytes.rfind('\n');
  const std::uint64_t cut = lastLF == std::string::npos ? 0 : lastLF + 1;
  sessionLog().error("journal " + journalName() + ": dropping torn trailing line");
  handle_->truncate(cut);
  handle_->sync();
}

void EditJournal::requireOpen() const {
  if (closed_ || !handle_) throw JournalError::closed();
}

std::string EditJournal::readJournalFile() {
  return readAll(*handle_);
}

std::optional<std::string> EditJournal::readBaseFile(bool missingIsError) {
  try {
    return fs_.readFile(baseURL_);
  } catch (const std::system_error& error) {
    if (!missingIsError && isMissing(error)) return std::nullopt;
    throw;
  }
}

std::string EditJournal::journalName() const {
  return fileURL_.filename().string();
}

void EditJournal::fault(JournalOperation::Kind kind, std::string_view line) {
  if (faultInjector) faultInjector(JournalOperation{kind, std::string(line)});
}

std::optional<JournalBase> EditJournal::base() {
  requireOpen();
  const std::optional<std::string> bytes = readBaseFile(false);
  if (!bytes) return std::nullopt;
  JournalCodec::ReadBase read = codec_.readBase(*bytes);
  if (codec_.isSealed()) baseDigest_ = std::move(read.digest);
  return std::move(read.base);
}

void EditJournal::writeBase(const JournalBase& base) {
  requireOpen();
  if (codec_.isSealed() && !isEmpty()) {
    throw JournalProtectionError(JournalProtectionError::Kind::baseHasPendingEntries);
  }
  const std::string record =
      codec_.sealRecord(JournalRecords::baseJSON(base), JournalCodec::basePrefix, JournalCodec::baseDomain());
  std::filesystem::path temporary = baseURL_;
  temporary += ".tmp";
  try {
    fs_.unlink(temporary);
  } catch (const std::system_error&) {
  }
  std::unique_ptr<FileSystem::File> file;
  try {
    file = fs_.open(temporary, FileSystem::OpenMode::createNew, permissions_);
  } catch (const std::system_error& error) {
    throw std::system_error(error.code(), "could not create " + temporary.string());
  }
  try {
    if (beforeBaseWrite) beforeBaseWrite(temporary);
    file->write(record);
    file->sync();
  } catch (...) {
    try {
      file->close();
    } catch (...) {
    }
    throw;
  }
  file->close();
  fs_.rename(temporary, baseURL_);
  fs_.syncFolder(directory_);
  if (codec_.isSealed()) baseDigest_ = JournalCodec::recordDigest(record);
}

void EditJournal::append(const JournalEntry& entry) {
  requireOpen();
  const std::string json = JournalRecords::entryJSON(entry);
  std::string record;
  if (codec_.isSealed()) {
    if (baseDigest_.empty()) throw JournalProtectionError(JournalProtectionError::Kind::missingBase);
    record = codec_.sealRecord(json, JournalCodec::entryPrefix,
                               JournalCodec::entryDomain(baseDigest_, protectedEntryCount_, previousDigest_));
  } else {
    record = json;
  }
  std::string digest = codec_.isSealed() ? JournalCodec::recordDigest(record) : std::string();
  const std::string line = record + '\n';

  const std::uint64_t offset = handle_->status().size;
  handle_->seek(offset);
  try {
    fault(JournalOperation::Kind::write, line);
    handle_->write(line);
    fault(JournalOperation::Kind::synchronize);
    handle_->sync();
  } catch (...) {
    try {
      rollback(offset);
    } catch (...) {
      poisoned_ = true;
      sessionLog().fault("journal " + journalName() + ": rollback failed, poisoned");
    }
    throw;
  }
  if (codec_.isSealed()) {
    ++protectedEntryCount_;
    previousDigest_ = std::move(digest);
  }
}

void EditJournal::rollback(std::uint64_t offset) {
  fault(JournalOperation::Kind::truncate);
  handle_->truncate(offset);
  handle_->seek(offset);
  fault(JournalOperation::Kind::synchronizeTruncation);
  handle_->sync();
}

std::vector<JournalEntry> EditJournal::entries() {
  requireOpen();
  return codec_.readEntries(readJournalFile(), baseDigest_, journalName());
}

bool EditJournal::isEmpty() {
  requireOpen();
  return handle_->status().size == 0;
}

void EditJournal::truncate() {
  requireOpen();
  rollback(0);
  poisoned_ = false;
  protectedEntryCount_ = 0;
  previousDigest_.clear();
  baseDigest_.clear();
  try {
    if (fs_.exists(baseURL_)) fs_.unlink(baseURL_);
  } catch (const std::system_error&) {
    sessionLog().error("journal " + journalName() + ": base removal failed");
  }
}

void EditJournal::moveAside() {
  requireOpen();
  handle_->close();
  handle_.reset();
  closed_ = true;  // until a fresh journal file is open again
  setAside(fs_, fileURL_);
  setAside(fs_, baseURL_);
  openHandle();
  closed_ = false;
  poisoned_ = false;
  protectedEntryCount_ = 0;
  previousDigest_.clear();
  baseDigest_.clear();
}

void EditJournal::moveAside(std::string_view noteId, const std::filesystem::path& directory, FileSystem* fileSystem) {
  FileSystem& fs = resolve(fileSystem);
  setAside(fs, directory / (std::string(noteId) + ".jsonl"));
  setAside(fs, directory / (std::string(noteId) + ".base"));
}

void EditJournal::close() {
  if (closed_) return;
  if (handle_) handle_->close();
  handle_.reset();
  closed_ = true;
}

}  // namespace ravo
