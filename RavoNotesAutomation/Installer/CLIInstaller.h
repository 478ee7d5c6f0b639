#pragma once
// CLIInstaller puts the ravonotes tool on the user's command path: a symbolic
// link ~/.local/bin/ravonotes that points at the tool's binary. The system
// folder (/usr/local/bin) needs administrator rights, so for it the installer
// only words a command for the user to run with sudo.
//
// Safety rules the code keeps:
// - ~/.local and ~/.local/bin must be directories of the user that neither
//   group nor others can write to; a missing one is created 0755.
// - Only symbolic links are ever replaced or removed. A file or folder in the
//   way is swapped back into place (or, when that fails, left at the
//   temporary name the error names), never deleted.
// - The link changes in one atomic step: a new link is made under a
//   temporary name beside it (".quendrel-<UUID>.tmp") and renamed into place
//   without replacing anything, or exchanged with what is there
//   (renameat2 RENAME_NOREPLACE / RENAME_EXCHANGE), so the path is never
//   briefly empty.
//
// A value type; every call reads the file system afresh and holds no lock.
// Calls are synchronous; use one installer from one thread at a time.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class CLIInstaller {
 public:
  static constexpr std::string_view toolName = "ravonotes";

  enum class Destination { userLocalBin, usrLocalBin };

  // What is at a destination's link path.
  struct Status {
    enum class Kind { installed, notInstalled, occupiedByFile };
    Kind kind = Kind::notInstalled;
    // installed: the link's stored target text is exactly the binary's path.
    bool pointsHere = false;

    [[nodiscard]] static Status installed(bool pointsHere) { return {Kind::installed, pointsHere}; }
    [[nodiscard]] bool isOurs() const { return kind == Kind::installed && pointsHere; }
    friend bool operator==(const Status&, const Status&) = default;
  };

  class InstallError : public Error {
   public:
    enum class Kind { unsafeFolder, failed, occupiedByFile, notOurs };
    InstallError(Kind kind, std::string payload = {}) : kind(kind), payload(std::move(payload)) {}
    [[nodiscard]] std::string description() const override;

    Kind kind;
    std::string payload;  // unsafeFolder: the folder's path; failed: the message
  };

  // userID is the process's real user id; beforeChange is unset.
  CLIInstaller(std::filesystem::path home, std::filesystem::path binary, std::filesystem::path systemBin);

  std::filesystem::path home;
  std::filesystem::path binary;  // what the link points at (its absolute path as text)
  std::filesystem::path systemBin;
  uid_t userID;  // who must own ~/.local and ~/.local/bin
  // Runs just before ~/.local/bin/ravonotes changes (install: once the
  // temporary link exists; uninstall: before the link is moved aside).
  // Tests use it to change the folder at the worst moment.
  std::function<void()> beforeChange;

  // Whether the binary is an executable file for this user.
  [[nodiscard]] bool isBinaryExecutable() const;
  [[nodiscard]] std::filesystem::path folder(Destination destination) const;
  [[nodiscard]] std::filesystem::path linkPath(Destination destination) const;
  [[nodiscard]] Status status(Destination destination) const;

  // Makes ~/.local/bin/ravonotes point at the binary (nothing to do when it
  // already does; a link pointing elsewhere is replaced). Throws InstallError.
  void install() const;
  // Removes ~/.local/bin/ravonotes when it points at the binary (nothing to
  // do when nothing is there). Throws InstallError.
  void uninstall() const;

  // "sudo mkdir -p /usr/local/bin && sudo ln -sfn '<binary>' /usr/local/bin/ravonotes",
  // the binary's path single-quoted for the shell.
  [[nodiscard]] std::string sudoCommand() const;
  // What to say next to that command, when the system folder holds something
  // the command would clobber or could not replace.
  [[nodiscard]] std::optional<std::string> systemLinkWarning() const;

 private:
  void prepareFolder(const std::filesystem::path& folder) const;
};

}  // namespace ravo
