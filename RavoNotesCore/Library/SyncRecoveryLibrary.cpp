#include "RavoNotesCore/Library/SyncRecoveryLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {
namespace {

constexpr off_t maximumRecordSize = 4096;

[[noreturn]] void invalidSelection() {
  throw RecoveryLibraryError(RecoveryLibraryError::Kind::invalidSelection);
}

// Folder names and record texts compare as canonically equivalent text.
bool sameName(std::string_view a, std::string_view b) {
  return unicode::nfc(a) == unicode::nfc(b);
}

bool startsWithName(std::string_view text, std::string_view prefix) {
  std::string composedText = unicode::nfc(text);
  std::string composedPrefix = unicode::nfc(prefix);
  return composedText.compare(0, composedPrefix.size(), composedPrefix) == 0;
}

std::string folderName(const std::filesystem::path& folder) {
  return folder.filename().native();
}

std::filesystem::path resolvedStandardized(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(AppPaths::standardized(path), error);
  if (error || resolved.empty()) resolved = path;
  return AppPaths::standardized(resolved);
}

// Reads a record file: absent (no item, or a link to nothing), or its JSON.
std::optional<nlohmann::json> readRecord(const std::filesystem::path& path) {
  struct stat followed {};
  if (::stat(path.c_str(), &followed) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
  }
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    fs::throwErrno(errno, "read the properties of " + path.string());
  }
  if (S_ISLNK(info.st_mode) || !S_ISREG(info.st_mode) || info.st_size <= 0 || info.st_size > maximumRecordSize) {
    invalidSelection();
  }
  fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) fs::throwErrno(errno, "open " + path.string());
  std::string text(static_cast<std::size_t>(maximumRecordSize) + 1, '\0');
  std::size_t length = 0;
  while (length < text.size()) {
    ssize_t n = ::read(fd.get(), text.data() + length, text.size() - length);
    if (n < 0) {
      if (errno == EINTR) continue;
      fs::throwErrno(errno, "read " + path.string());
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  if (length == 0 || length > static_cast<std::size_t>(maximumRecordSize)) invalidSelection();
  text.resize(length);
  nlohmann::json document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) invalidSelection();
  return document;
}

int requiredInteger(const nlohmann::json& document, const char* name) {
  auto found = document.find(name);
  if (found == document.end() || !found->is_number_integer()) invalidSelection();
  return found->get<int>();
}

std::string requiredText(const nlohmann::json& document, const char* name) {
  auto found = document.find(name);
  if (found == document.end() || !found->is_string()) invalidSelection();
  return found->get<std::string>();
}

std::optional<SyncRecoveryLibrary::Selection> readSelection(const std::filesystem::path& path) {
  std::optional<nlohmann::json> document = readRecord(path);
  if (!document) return std::nullopt;
  return SyncRecoveryLibrary::Selection{requiredInteger(*document, "version"), requiredText(*document, "name")};
}

// A copy and its original are different folders with one parent; the
// original is not a symbolic link; a copy that must exist is a real folder.
void checkSibling(const std::filesystem::path& copy, const AppPaths& original, bool copyMustExist) {
  std::filesystem::path originalParent = resolvedStandardized(original.root().parent_path());
  if (AppPaths::isSameDirectory(copy, original.root())) invalidSelection();
  if (resolvedStandardized(AppPaths::standardized(copy).parent_path()) != originalParent) invalidSelection();
  struct stat originalInfo {};
  if (::lstat(original.root().c_str(), &originalInfo) == 0 && S_ISLNK(originalInfo.st_mode)) invalidSelection();
  if (!copyMustExist) return;
  struct stat copyInfo {};
  if (::lstat(copy.c_str(), &copyInfo) != 0) fs::throwErrno(errno, "read the properties of " + copy.string());
  if (S_ISLNK(copyInfo.st_mode) || !S_ISDIR(copyInfo.st_mode)) invalidSelection();
  if (resolvedStandardized(resolvedStandardized(copy).parent_path()) != originalParent) invalidSelection();
}

std::optional<SyncRecoveryLibrary::Marker> readMarker(const std::filesystem::path& folder) {
  std::optional<nlohmann::json> document = readRecord(folder / std::string(SyncRecoveryLibrary::markerFileName));
  if (!document) return std::nullopt;
  SyncRecoveryLibrary::Marker marker{requiredInteger(*document, "version"), requiredText(*document, "id"),
                                     requiredText(*document, "origin")};
  if (marker.version != 1 || !SyncRecoveryLibrary::isUUID(marker.id) ||
      !SyncRecoveryLibrary::isValidFolderName(marker.origin) ||
      !sameName(folderName(AppPaths::standardized(folder)),
                marker.origin + std::string(SyncRecoveryLibrary::recoveryInfix) + marker.id)) {
    invalidSelection();
  }
  checkSibling(folder, AppPaths(AppPaths::standardized(folder).parent_path() / marker.origin), true);
  return marker;
}

}  // namespace

std::string RecoveryLibraryError::description() const {
  switch (kind) {
    case Kind::invalidSelection:
      return "The recovery library selection is invalid. Your original library has been kept.";
    case Kind::verificationFailed:
      return "The recovery copy failed verification. Your original library has been kept.";
  }
  return {};
}

bool SyncRecoveryLibrary::isValidFolderName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.size() <= 255;
}

bool SyncRecoveryLibrary::isUUID(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphenPlace) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

AppPaths SyncRecoveryLibrary::originalPaths(const AppPaths& paths) {
  std::optional<Marker> marker = readMarker(paths.root());
  if (!marker) return paths;
  return AppPaths(AppPaths::standardized(paths.root()).parent_path() / marker->origin);
}

std::optional<std::string> SyncRecoveryLibrary::identity(const AppPaths& paths) {
  std::optional<Marker> marker = readMarker(paths.root());
  if (!marker) return std::nullopt;
  return marker->id;
}

AppPaths SyncRecoveryLibrary::activePaths(const AppPaths& base) {
  AppPaths original = originalPaths(base);
  std::optional<Selection> selection = readSelection(original.root() / std::string(activeSelectionFileName));
  if (!selection) return original;
  std::string originalName = folderName(original.root());
  if (selection->version != 1 || !startsWithName(selection->name, originalName + std::string(recoveryInfix)) ||
      !isValidFolderName(selection->name)) {
    invalidSelection();
  }
  std::filesystem::path copy = original.root().parent_path() / selection->name;
  std::optional<Marker> marker = readMarker(copy);
  if (!marker || !sameName(marker->origin, originalName)) invalidSelection();
  checkSibling(copy, original, true);
  return AppPaths(copy);
}

}  // namespace ravo
