#include "RavoNotesCore/Library/AppPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "RavoNotesCore/Library/LegacyNames.h"
#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {
namespace {

std::filesystem::path withoutTrailingSlashes(std::filesystem::path path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Symbolic links resolved in the part of the path that exists; the rest kept.
// A failure leaves the path as it was (comparisons never fail).
std::filesystem::path resolvingSymlinks(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  if (error || resolved.empty()) return path;
  return resolved;
}

struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

// Resolved, standardized, NFC, lower-cased; no trailing "/".
std::string overlapKey(const std::filesystem::path& folder) {
  std::filesystem::path resolved = AppPaths::standardized(resolvingSymlinks(AppPaths::standardized(folder)));
  return unicode::lowercased(unicode::nfc(resolved.native()));
}

// Whether `inner` lies below `outer`, component-wise. The separator keeps
// sibling names apart ("Ravo Notes Dev" is not inside "Ravo Notes"); the root
// folder contains every other absolute path.
bool liesInside(const std::string& inner, const std::string& outer) {
  if (outer == "/") return inner.size() > 1 && inner.front() == '/';
  return inner.size() > outer.size() + 1 && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

bool isValidJournalName(std::string_view noteId) {
  return !noteId.empty() && noteId != "." && noteId != ".." && noteId.find('/') == std::string_view::npos &&
         noteId.find('\0') == std::string_view::npos;
}

}  // namespace

AppPaths::AppPaths(std::filesystem::path root) : root_(withoutTrailingSlashes(std::move(root))) {}

std::filesystem::path AppPaths::database() const {
  return root_ / std::string(LegacyNames::databaseFile);
}
std::filesystem::path AppPaths::attachments() const {
  return root_ / "Attachments";
}
std::filesystem::path AppPaths::journal() const {
  return root_ / "Journal";
}
std::filesystem::path AppPaths::thumbnails() const {
  return root_ / "Thumbnails";
}
std::filesystem::path AppPaths::backups() const {
  return root_ / "Backups";
}
std::filesystem::path AppPaths::logs() const {
  return root_ / "Logs";
}
std::filesystem::path AppPaths::recordings() const {
  return root_ / "Recordings";
}

std::filesystem::path AppPaths::userHome() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return standardized(home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return standardized(found->pw_dir);
  }
  return "/";
}

std::filesystem::path AppPaths::userApplicationSupport() {
  // Relative values of XDG_DATA_HOME are invalid and ignored.
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && dataHome[0] == '/') return standardized(dataHome);
  return userHome() / ".local" / "share";
}

AppPaths AppPaths::production() {
  return production(userApplicationSupport(), AppIdentity::current());
}

AppPaths AppPaths::production(const std::filesystem::path& applicationSupport, AppIdentity identity) {
  return AppPaths(withoutTrailingSlashes(applicationSupport) / identity.libraryFolderName());
}

std::optional<AppPaths> AppPaths::legacyProduction(const AppPaths& library) {
  if (library.root().filename() != std::string(productionLibraryFolderName)) return std::nullopt;
  return AppPaths(library.root().parent_path() / std::string(legacyLibraryFolderName));
}

std::filesystem::path AppPaths::standardized(const std::filesystem::path& folder) {
  return withoutTrailingSlashes(folder.lexically_normal());
}

std::string AppPaths::comparisonPath(const std::filesystem::path& folder) {
  std::string text = unicode::lowercased(unicode::nfc(folder.native()));
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool AppPaths::isSameDirectory(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::filesystem::path resolvedA = standardized(resolvingSymlinks(standardized(a)));
  std::filesystem::path resolvedB = standardized(resolvingSymlinks(standardized(b)));
  std::optional<FileIdentity> identityA = fileIdentity(resolvedA);
  std::optional<FileIdentity> identityB = fileIdentity(resolvedB);
  if (identityA && identityB) return *identityA == *identityB;
  return comparisonPath(resolvedA) == comparisonPath(resolvedB);
}

bool AppPaths::foldersOverlap(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (isSameDirectory(a, b)) return true;
  std::string keyA = overlapKey(a);
  std::string keyB = overlapKey(b);
  return liesInside(keyA, keyB) || liesInside(keyB, keyA);
}

bool AppPaths::isRealLibrary(const std::filesystem::path& folder, const AppPaths& production) {
  if (isSameDirectory(folder, production.root())) return true;
  std::optional<AppPaths> legacy = legacyProduction(production);
  return legacy && isSameDirectory(folder, legacy->root());
}

void AppPaths::createDirectories() const {
  // A library folder made here is private to the user (as the platform's
  // per-user data folder usually is not); its subfolders are private too, also
  // inside a folder the user named that others may read.
  if (!root_.empty() && !std::filesystem::exists(std::filesystem::symlink_status(root_))) {
    std::filesystem::path parent = root_.parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    if (::mkdir(root_.c_str(), 0700) != 0 && errno != EEXIST) {
      throw std::filesystem::filesystem_error("cannot create the library folder", root_,
                                              std::error_code(errno, std::generic_category()));
    }
  }
  for (const std::filesystem::path& folder : {attachments(), journal(), backups(), logs(), recordings()}) {
    fs::createPrivateDirectories(folder);
  }
}

bool AppPaths::hasPendingJournal(std::string_view noteId) const {
  // A name that could leave the journal folder is no note's id.
  if (!isValidJournalName(noteId)) return false;
  std::filesystem::path live = journal() / (std::string(noteId) + ".jsonl");
  struct stat info {};
  if (::stat(live.c_str(), &info) == 0) {
    if (info.st_size > 0) return true;
  } else if (errno != ENOENT && errno != ENOTDIR) {
    throw std::filesystem::filesystem_error("cannot read the size of the journal", live,
                                            std::error_code(errno, std::generic_category()));
  }
  std::string prefix = std::string(noteId) + ".";
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(journal())) {
    std::string name = entry.path().filename().native();
    if (name.compare(0, prefix.size(), prefix) == 0 && name.find(".unreplayed") != std::string::npos) return true;
  }
  return false;
}

AppPaths::Environment processEnvironment() {
  AppPaths::Environment environment;
  for (char** entry = ::environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return environment;
}

}  // namespace ravo
