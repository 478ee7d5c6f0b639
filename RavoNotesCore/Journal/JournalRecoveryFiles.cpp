#include "RavoNotesCore/Journal/JournalRecoveryFiles.h"

#include <charconv>
#include <chrono>
#include <system_error>

#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Journal/JournalRecords.h"
#include "RavoNotesCore/Journal/internal/JournalSeal.h"

namespace ravo::JournalRecoveryFiles {

std::optional<FileIdentity> regularFileIdentity(FileSystem& fs, const std::filesystem::path& path) {
  const std::optional<FileStatus> status = fs.status(path, /*follow=*/false);
  if (!status || !status->isRegular()) return std::nullopt;
  const auto sinceEpoch = status->modified.time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  return FileIdentity{
      static_cast<std::int64_t>(status->device),
      static_cast<std::int64_t>(status->inode),
      static_cast<std::int64_t>(status->size),
      static_cast<std::int64_t>(seconds.count()),
      static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count()),
  };
}

bool isUnreplayedJournalSuffix(std::string_view suffix) {
  constexpr std::string_view unreplayed = ".unreplayed";
  if (suffix.empty() || suffix == unreplayed) return true;
  if (!suffix.starts_with(".unreplayed.")) return false;
  std::string_view number = suffix.substr(unreplayed.size() + 1);
  // An optional sign, then digits; from_chars takes a '-' but not a '+'.
  if (number.starts_with('+')) {
    number.remove_prefix(1);
    if (number.starts_with('-')) return false;
  }
  if (number.empty()) return false;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  return error == std::errc() && end == number.data() + number.size();
}

FileData regularFileData(FileSystem& fs, const std::filesystem::path& path) {
  std::unique_ptr<FileSystem::File> file;
  try {
    file = fs.open(path, FileSystem::OpenMode::read, 0);
  } catch (const std::system_error& error) {
    const auto code = error.code();
    if (code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory ||
        code == std::errc::too_many_symbolic_link_levels || code == std::errc::is_a_directory) {
      return FileData{std::nullopt, FileData::Failure::notRegular};
    }
    throw;
  }
  const FileStatus status = file->status();
  if (!status.isRegular()) return FileData{std::nullopt, FileData::Failure::notRegular};
  if (status.size > maximumFileSize) return FileData{std::nullopt, FileData::Failure::tooLarge};
  std::string bytes;
  char buffer[65536];
  while (const std::size_t n = file->read(buffer, sizeof buffer)) {
    bytes.append(buffer, n);
    if (bytes.size() > maximumFileSize) return FileData{std::nullopt, FileData::Failure::tooLarge};
  }
  return FileData{std::move(bytes), FileData::Failure::notRegular};
}

std::optional<std::string> replayPlainJournal(std::string_view baseBytes, std::string_view journalBytes) {
  if (journalBytes.empty() || journalBytes.back() != '\n') return std::nullopt;
  try {
    std::string text = JournalRecords::decodeBase(baseBytes).baseText;
    std::size_t start = 0;
    while (start < journalBytes.size()) {
      const std::size_t end = journalBytes.find('\n', start);
      if (end == start) return std::nullopt;
      text = JournalRecords::decodeEntry(journalBytes.substr(start, end - start)).changeSet.apply(text);
      start = end + 1;
    }
    return text;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::array<std::uint8_t, 32> journalFileDigest(std::string_view bytes, std::string_view salt, std::string_view info,
                                               const SymmetricKey* key) {
  if (!key) return crypto::sha256(bytes);
  return journal_internal::keyedDigest(*key, bytes, salt, info);
}

}  // namespace ravo::JournalRecoveryFiles
