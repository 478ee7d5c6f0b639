#include "RavoNotesAutomation/Installer/CLIInstaller.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "RavoNotesCore/Crypto/Digest.h"

namespace ravo {
namespace {

using Kind = CLIInstaller::InstallError::Kind;

enum class EntryKind { none, symbolicLink, other };

// What lstat finds at a path; an error other than "not there" counts as
// something in the way, so nothing unknown is ever replaced.
EntryKind entryKind(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return S_ISLNK(info.st_mode) ? EntryKind::symbolicLink : EntryKind::other;
  return errno == ENOENT || errno == ENOTDIR ? EntryKind::none : EntryKind::other;
}

std::optional<std::string> linkTarget(const std::string& path) {
  std::vector<char> buffer(4096);
  while (true) {
    const ssize_t count = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (count < 0) return std::nullopt;
    if (static_cast<std::size_t>(count) < buffer.size()) return std::string(buffer.data(), count);
    buffer.resize(buffer.size() * 2);
  }
}

std::string systemText(int error) {
  return std::system_category().message(error);
}

CLIInstaller::InstallError failed(std::string message) {
  return CLIInstaller::InstallError(Kind::failed, std::move(message));
}

// "Could not <what>: <system text>."
CLIInstaller::InstallError failure(const std::string& what, int error) {
  return failed("Could not " + what + ": " + systemText(error) + ".");
}

// renamex_np's two modes, as Linux spells them.
int renameExclusive(const std::string& from, const std::string& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}
int renameSwap(const std::string& from, const std::string& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
}

std::string temporaryPath(const std::filesystem::path& linkPath) {
  return (linkPath.parent_path() / (".quendrel-" + crypto::randomUUID() + ".tmp")).native();
}

// Removes the temporary link unless the install got past needing it. Only a
// symbolic link is removed: a file swapped out of the way stays where the
// error says it is.
class TemporaryLink {
 public:
  explicit TemporaryLink(std::string path) : path_(std::move(path)) {}
  ~TemporaryLink() {
    if (entryKind(path_) == EntryKind::symbolicLink) ::unlink(path_.c_str());
  }
  TemporaryLink(const TemporaryLink&) = delete;
  TemporaryLink& operator=(const TemporaryLink&) = delete;

 private:
  std::string path_;
};

constexpr int rounds = 3;

}  // namespace

std::string CLIInstaller::InstallError::description() const {
  switch (kind) {
    case Kind::unsafeFolder:
      return payload + " is not a folder that only you can write to, so nothing was installed.";
    case Kind::failed:
      return payload;
    case Kind::occupiedByFile:
      return "A file named ravonotes is already in ~/.local/bin; it was left as it is.";
    case Kind::notOurs:
      return "The link in ~/.local/bin points somewhere else; it was left as it is.";
  }
  return payload;
}

CLIInstaller::CLIInstaller(std::filesystem::path home, std::filesystem::path binary, std::filesystem::path systemBin)
    : home(std::move(home)), binary(std::move(binary)), systemBin(std::move(systemBin)), userID(::getuid()) {}

bool CLIInstaller::isBinaryExecutable() const {
  struct stat info {};
  return ::stat(binary.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(binary.c_str(), X_OK) == 0;
}

std::filesystem::path CLIInstaller::folder(Destination destination) const {
  return destination == Destination::userLocalBin ? home / ".local" / "bin" : systemBin;
}

std::filesystem::path CLIInstaller::linkPath(Destination destination) const {
  return folder(destination) / std::string(toolName);
}

CLIInstaller::Status CLIInstaller::status(Destination destination) const {
  const std::string path = linkPath(destination).native();
  switch (entryKind(path)) {
    case EntryKind::none:
      return {Status::Kind::notInstalled};
    case EntryKind::other:
      return {Status::Kind::occupiedByFile};
    case EntryKind::symbolicLink:
      break;
  }
  const auto target = linkTarget(path);
  return Status::installed(target && *target == binary.native());
}

void CLIInstaller::prepareFolder(const std::filesystem::path& folder) const {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    if (::mkdir(folder.c_str(), 0755) != 0) {
      throw failed("Could not create " + folder.native() + ": " + systemText(errno));
    }
    if (::chmod(folder.c_str(), 0755) != 0) throw failure("set the rights of " + folder.native(), errno);
    return;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != userID || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    throw InstallError(Kind::unsafeFolder, folder.native());
  }
}

void CLIInstaller::install() const {
  const Status current = status(Destination::userLocalBin);
  if (current.kind == Status::Kind::occupiedByFile) throw InstallError(Kind::occupiedByFile);
  if (current.isOurs()) return;
  prepareFolder(home / ".local");
  prepareFolder(home / ".local" / "bin");

  const std::string link = linkPath(Destination::userLocalBin).native();
  const std::string temporary = temporaryPath(link);
  if (::symlink(binary.c_str(), temporary.c_str()) != 0) {
    throw failed("Could not create a link in ~/.local/bin: " + systemText(errno));
  }
  const TemporaryLink cleanUp(temporary);
  if (beforeChange) beforeChange();

  for (int round = 1;; ++round) {
    if (renameExclusive(temporary, link) == 0) return;
    if (errno != EEXIST) throw failure("move the new link into place", errno);
    if (renameSwap(temporary, link) != 0) {
      if (errno != ENOENT) throw failure("replace the link", errno);
      if (round == rounds) throw failed("~/.local/bin/ravonotes kept changing; nothing was installed.");
      continue;
    }
    // The new link is in place and what was there is at the temporary name.
    if (entryKind(temporary) == EntryKind::symbolicLink) {
      ::unlink(temporary.c_str());
      return;
    }
    if (renameSwap(temporary, link) != 0) {
      throw failed("Could not put the file that was in ~/.local/bin back; it is at " + temporary + ".");
    }
    throw InstallError(Kind::occupiedByFile);  // the new link, back at the temporary name, goes with cleanUp
  }
}

void CLIInstaller::uninstall() const {
  const Status current = status(Destination::userLocalBin);
  switch (current.kind) {
    case Status::Kind::notInstalled:
      return;
    case Status::Kind::occupiedByFile:
      throw InstallError(Kind::occupiedByFile);
    case Status::Kind::installed:
      if (!current.pointsHere) throw InstallError(Kind::notOurs);
      break;
  }
  const std::string link = linkPath(Destination::userLocalBin).native();
  const std::string temporary = temporaryPath(link);
  if (beforeChange) beforeChange();

  if (renameExclusive(link, temporary) != 0) {
    if (errno == ENOENT) return;
    throw failure("remove the link", errno);
  }
  const EntryKind moved = entryKind(temporary);
  if (moved == EntryKind::symbolicLink && linkTarget(temporary) == binary.native()) {
    ::unlink(temporary.c_str());
    return;
  }
  // Something else took the link's place after the status was read: put it back.
  if (renameExclusive(temporary, link) != 0) {
    throw failed("Could not put ~/.local/bin/ravonotes back; it is at " + temporary + ".");
  }
  throw InstallError(moved == EntryKind::symbolicLink ? Kind::notOurs : Kind::occupiedByFile);
}

std::string CLIInstaller::sudoCommand() const {
  std::string quoted = "'";
  for (const char c : binary.native()) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += "'";
  // GNU ln: -n replaces a link to a folder instead of linking inside it.
  return "sudo mkdir -p " + systemBin.native() + " && sudo ln -sfn " + quoted + " " +
         linkPath(Destination::usrLocalBin).native();
}

std::optional<std::string> CLIInstaller::systemLinkWarning() const {
  if (status(Destination::usrLocalBin).kind == Status::Kind::occupiedByFile) {
    return "A file or folder named ravonotes is already in /usr/local/bin. Move it away first; the command would "
           "replace it.";
  }
  return std::nullopt;
}

}  // namespace ravo
