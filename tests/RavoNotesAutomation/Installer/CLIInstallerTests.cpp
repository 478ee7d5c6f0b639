// The tool installer against a temporary home folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RavoNotesAutomation/Installer/CLIInstaller.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

namespace stdfs = std::filesystem;
using Destination = CLIInstaller::Destination;
using Status = CLIInstaller::Status;

class CLIInstallerTest : public ::testing::Test {
 protected:
  CLIInstallerTest() {
    testing::writeText(binary, "#!/bin/sh\n");
    stdfs::permissions(binary, stdfs::perms::owner_all);
    stdfs::create_directories(home);
  }

  [[nodiscard]] CLIInstaller installer() const { return CLIInstaller(home, binary, system); }
  [[nodiscard]] stdfs::path link() const { return home / ".local" / "bin" / "ravonotes"; }

  // The error's text, or "(done)".
  static std::string outcome(const std::function<void()>& action) {
    try {
      action();
    } catch (const CLIInstaller::InstallError& error) {
      return error.description();
    }
    return "(done)";
  }

  // Names in ~/.local/bin, so a left-over temporary link shows.
  [[nodiscard]] std::vector<std::string> binEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(home / ".local" / "bin")) {
      names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TemporaryDirectory folder;
  stdfs::path home = folder / "home";
  stdfs::path binary = folder / "Ravo Notes/Helpers/ravonotes";
  stdfs::path system = folder / "usr-local-bin";
};

TEST_F(CLIInstallerTest, InstallsIntoAFreshHomeAndUninstalls) {
  const CLIInstaller tool = installer();
  EXPECT_TRUE(tool.isBinaryExecutable());
  EXPECT_EQ(tool.status(Destination::userLocalBin), Status{Status::Kind::notInstalled});
  EXPECT_EQ(outcome([&] { tool.install(); }), "(done)");

  for (const stdfs::path& made : {home / ".local", home / ".local" / "bin"}) {
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u) << made;
  }
  EXPECT_EQ(stdfs::read_symlink(link()), binary);
  EXPECT_EQ(tool.status(Destination::userLocalBin), Status::installed(true));
  EXPECT_EQ(outcome([&] { tool.install(); }), "(done)");  // nothing to do
  EXPECT_EQ(binEntries(), std::vector<std::string>{"ravonotes"});

  EXPECT_EQ(outcome([&] { tool.uninstall(); }), "(done)");
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(link())));
  EXPECT_EQ(outcome([&] { tool.uninstall(); }), "(done)");  // already gone
  EXPECT_TRUE(binEntries().empty());
}

TEST_F(CLIInstallerTest, RefusesFoldersOthersCanWriteTo) {
  const std::string bin = (home / ".local" / "bin").native();
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::string error;
  } rows[] = {
      {"bin writable by the group",
       [&] {
         stdfs::create_directories(bin);
         stdfs::permissions(bin, stdfs::perms(0775));
       },
       bin + " is not a folder that only you can write to, so nothing was installed."},
      {".local a file", [&] { testing::writeText(home / ".local", "x"); },
       (home / ".local").native() + " is not a folder that only you can write to, so nothing was installed."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    stdfs::remove_all(home / ".local");
    row.arrange();
    EXPECT_EQ(outcome([&] { installer().install(); }), row.error);
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(link())));
    if (stdfs::is_directory(bin)) EXPECT_TRUE(binEntries().empty());  // no temporary link left either
  }
}

TEST_F(CLIInstallerTest, OnlyLinksAreEverReplacedOrRemoved) {
  stdfs::create_directories(link().parent_path());
  const CLIInstaller tool = installer();

  // A link to another copy of the tool, or a dangling one, is replaced; uninstall leaves it.
  for (const char* target : {"/opt/other/ravonotes", "/nonexistent/gone"}) {
    SCOPED_TRACE(target);
    stdfs::remove(link());
    stdfs::create_symlink(target, link());
    EXPECT_EQ(tool.status(Destination::userLocalBin), Status::installed(false));
    EXPECT_EQ(outcome([&] { tool.uninstall(); }),
              "The link in ~/.local/bin points somewhere else; it was left as it is.");
    EXPECT_EQ(stdfs::read_symlink(link()), target);
    EXPECT_EQ(outcome([&] { tool.install(); }), "(done)");
    EXPECT_EQ(stdfs::read_symlink(link()), binary);
  }

  // A regular file is left alone by both.
  stdfs::remove(link());
  testing::writeText(link(), "mine");
  EXPECT_EQ(tool.status(Destination::userLocalBin), Status{Status::Kind::occupiedByFile});
  const std::string occupied = "A file named ravonotes is already in ~/.local/bin; it was left as it is.";
  EXPECT_EQ(outcome([&] { tool.install(); }), occupied);
  EXPECT_EQ(outcome([&] { tool.uninstall(); }), occupied);
  EXPECT_EQ(testing::readText(link()), "mine");
  EXPECT_EQ(binEntries(), std::vector<std::string>{"ravonotes"});
}

// Another program changes ~/.local/bin between the status check and the rename.
TEST_F(CLIInstallerTest, ChangesMadeMeanwhileArePutBack) {
  stdfs::create_directories(link().parent_path());
  CLIInstaller tool = installer();
  tool.beforeChange = [&] { testing::writeText(link(), "appeared"); };
  EXPECT_EQ(outcome([&] { tool.install(); }),
            "A file named ravonotes is already in ~/.local/bin; it was left as it is.");
  EXPECT_EQ(testing::readText(link()), "appeared");
  EXPECT_EQ(binEntries(), std::vector<std::string>{"ravonotes"});

  stdfs::remove(link());
  stdfs::create_symlink(binary, link());
  tool.beforeChange = [&] {
    stdfs::remove(link());
    stdfs::create_symlink("/opt/other/ravonotes", link());
  };
  EXPECT_EQ(outcome([&] { tool.uninstall(); }),
            "The link in ~/.local/bin points somewhere else; it was left as it is.");
  EXPECT_EQ(stdfs::read_symlink(link()), "/opt/other/ravonotes");
  EXPECT_EQ(binEntries(), std::vector<std::string>{"ravonotes"});
}

TEST_F(CLIInstallerTest, TheSystemFolderGetsACommandAndAWarning) {
  CLIInstaller tool("/home/u", "/tmp/it's/ravonotes", "/usr/local/bin");
  EXPECT_EQ(tool.sudoCommand(),
            "sudo mkdir -p /usr/local/bin && sudo ln -sfn '/tmp/it'\\''s/ravonotes' /usr/local/bin/ravonotes");

  const CLIInstaller local = installer();
  stdfs::create_directories(system);
  EXPECT_EQ(local.systemLinkWarning(), std::nullopt);
  stdfs::create_symlink(folder.path(), system / "ravonotes");  // ln -n replaces a link to a folder
  EXPECT_EQ(local.systemLinkWarning(), std::nullopt);
  stdfs::remove(system / "ravonotes");
  stdfs::create_directories(system / "ravonotes");
  EXPECT_EQ(local.systemLinkWarning(),
            "A file or folder named ravonotes is already in /usr/local/bin. Move it away first; the command would "
            "replace it.");
  EXPECT_EQ(local.status(Destination::usrLocalBin), Status{Status::Kind::occupiedByFile});
}

}  // namespace
}  // namespace ravo
