#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "RavoNotes/Startup/LibraryStartup.h"
#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Database/Record.h"
#include "RavoNotesCore/Library/DataDirectoryError.h"
#include "RavoNotesCore/Text/TextKeys.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::app {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::TemporaryDirectory;

class LibraryStartupTest : public ::testing::Test {
 protected:
  AppPaths::LaunchRequest request(std::vector<std::string> arguments = {"RavoNotes"}) const {
    return AppPaths::LaunchRequest{
        .arguments = std::move(arguments),
        .environment = {},
        .production = AppPaths(temporary_ / "Support" / "Ravo Notes"),
        .movesLegacyLibrary = true,
        .rename = &AppPaths::exclusiveRename,
        .identity = AppIdentity::production,
        .underTest = [] { return false; },
        .realApplicationSupport = temporary_ / "Support",
        .home = temporary_ / "home",
    };
  }
  TemporaryDirectory temporary_{"ravo-startup"};
};

TEST_F(LibraryStartupTest, NewLibraryGetsItsFolders) {
  PreparedLibrary library = prepareLibrary(request());
  const LibraryLaunch& launch = library.launch;
  EXPECT_TRUE(launch.createsLibraryFolder);
  EXPECT_TRUE(fs::is_regular_file(launch.paths.database()));
  EXPECT_TRUE(fs::is_directory(launch.paths.journal()));
  std::string report = describeLibrary(launch);
  EXPECT_NE(report.find("library: " + launch.paths.root().native() + "\n"), std::string::npos);
  EXPECT_NE(report.find("new library: yes\n"), std::string::npos);
  EXPECT_NE(report.find("folder Journal: present\n"), std::string::npos);
  EXPECT_NE(report.find("folder Thumbnails: missing\n"), std::string::npos);
  EXPECT_NE(report.find("database Quendrel.sqlite: present\n"), std::string::npos);
}

TEST_F(LibraryStartupTest, OverrideFolderGetsItsSubfoldersButIsNeverCreated) {
  fs::create_directories(temporary_ / "Copy");
  PreparedLibrary library = prepareLibrary(request({"RavoNotes", "--data-dir", (temporary_ / "Copy").native()}));
  EXPECT_FALSE(library.launch.createsLibraryFolder);
  EXPECT_TRUE(fs::is_regular_file(temporary_ / "Copy" / "Quendrel.sqlite"));
  EXPECT_TRUE(fs::is_directory(temporary_ / "Copy" / "Attachments"));
  EXPECT_THROW((void)prepareLibrary(request({"RavoNotes", "--data-dir", (temporary_ / "Gone").native()})),
               AppPaths::DataDirectoryError);
  EXPECT_FALSE(fs::exists(temporary_ / "Gone"));
}

TEST_F(LibraryStartupTest, ExistingLibraryThatIsNoFolderIsRefusedAsVanished) {
  fs::create_directories(temporary_ / "Support");
  fs::create_directory_symlink(temporary_ / "nowhere", temporary_ / "Support" / "Ravo Notes");
  try {
    (void)prepareLibrary(request());
    FAIL() << "expected a refusal";
  } catch (const AppPaths::DataDirectoryError& error) {
    EXPECT_EQ(error, AppPaths::DataDirectoryError(AppPaths::DataDirectoryError::Kind::libraryVanished,
                                                  (temporary_ / "Support" / "Ravo Notes").native()));
  }
  EXPECT_FALSE(fs::exists(temporary_ / "nowhere"));
}

// What killed writers and removed links left among the attachment files goes
// at launch: files no note refers to once older than the grace period, and
// staged batches that never committed. Linked and recent files stay.
TEST_F(LibraryStartupTest, LaunchRemovesAttachmentLeftovers) {
  const AppPaths paths = prepareLibrary(request()).launch.paths;
  {
    AppDatabase database(paths.database());
    Note note;
    note.id = "n1";
    note.text = "Photos\n![](kept.png)\n";
    note.title = "Photos";
    note.titleKey = TitleKey::make(note.title);
    note.createdAt = note.modifiedAt = std::chrono::system_clock::now();
    database.pool()->write([&](Database& db) { records::insert(db, note); });
  }
  const fs::path folder = paths.attachments() / "n1";
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  struct Row {
    std::string name;
    bool old;
    bool stays;
  };
  const Row rows[] = {{"kept.png", true, true}, {"unlinked.png", true, false}, {"recent.png", false, true}};
  for (const Row& row : rows) {
    testing::writeText(folder / row.name, "bytes");
    if (row.old) fs::last_write_time(folder / row.name, hourAgo);
  }
  const fs::path batch = paths.attachments() / ".staging" / AttachmentFiles::newBatchID();
  testing::writeText(batch / "n1" / "half.png", "half");

  (void)prepareLibrary(request());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(fs::exists(folder / row.name), row.stays);
  }
  EXPECT_FALSE(fs::exists(batch));
}

// Runs the built application with a scrubbed environment whose data folder
// and home are temporary.
class ApplicationProgramTest : public LibraryStartupTest {
 protected:
  int run(const std::string& arguments, std::string& out, std::string& err) const {
    const char* binaryDir = std::getenv("RAVONOTES_TEST_BINARY_DIR");
    fs::path program = binaryDir ? fs::path(binaryDir) / "RavoNotes" / "RavoNotes" : fs::path();
    if (program.empty() || !fs::exists(program)) return -1;
    fs::create_directories(temporary_ / "home");
    fs::create_directories(temporary_ / "data");
    std::string command = "env -i HOME='" + (temporary_ / "home").native() + "' XDG_DATA_HOME='" +
                          (temporary_ / "data").native() + "' '" + program.native() + "' " + arguments + " >'" +
                          (temporary_ / "out").native() + "' 2>'" + (temporary_ / "err").native() + "'";
    int status = std::system(command.c_str());
    out = readText(temporary_ / "out");
    err = readText(temporary_ / "err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }
};

TEST_F(ApplicationProgramTest, PreparesTheLibraryUnderTheDataFolder) {
  std::string out, err;
  int status = run("--prepare-library-only", out, err);
  if (status == -1) GTEST_SKIP() << "the application program is not built";
  EXPECT_EQ(status, 0) << err;
  fs::path library = temporary_ / "data" / "Ravo Notes";
  EXPECT_NE(out.find("library: " + library.native() + "\n"), std::string::npos) << out;
  EXPECT_TRUE(fs::is_directory(library / "Recordings"));
  EXPECT_TRUE(fs::is_regular_file(library / "Quendrel.sqlite"));
  EXPECT_NE(out.find("database Quendrel.sqlite: present\n"), std::string::npos) << out;
}

TEST_F(ApplicationProgramTest, RefusalGoesToStandardErrorWithStatusOne) {
  std::string out, err;
  int status = run("--prepare-library-only --data-dir relative/folder", out, err);
  if (status == -1) GTEST_SKIP() << "the application program is not built";
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "\u201Crelative/folder\u201D is not an absolute path (start it with / or ~/).\n");
}

}  // namespace
}  // namespace ravo::app
