#include <functional>

#include "LibraryLocationFixture.h"
#include "RavoNotesCore/Library/SyncRecoveryLibrary.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;
using testing::LibraryLocationFixture;
using testing::writeText;

constexpr const char* recoveryId = "3f2a9c4e-1b7d-4e8f-9a6b-5c4d3e2f1a0b";

class SyncRecoveryLibraryTest : public LibraryLocationFixture {
 protected:
  fs::path original() const { return support() / "Ravo Notes"; }
  fs::path copy() const { return support() / (std::string("Ravo Notes-Recovery-") + recoveryId); }
  fs::path selection() const { return original() / ".active-recovery-library.json"; }

  void makeValidSelection() const {
    makeFolder(original());
    makeFolder(copy());
    writeText(copy() / ".sync-recovery-library.json",
              std::string(R"({"version":1,"id":")") + recoveryId + R"(","origin":"Ravo Notes"})");
    writeText(selection(), R"({"version":1,"name":")" + copy().filename().native() + R"("})");
  }
};

TEST_F(SyncRecoveryLibraryTest, NoSelectionOpensTheLibraryItself) {
  EXPECT_EQ(SyncRecoveryLibrary::activePaths(AppPaths(original())).root(), original());  // not even created yet
  makeFolder(original());
  EXPECT_EQ(SyncRecoveryLibrary::activePaths(AppPaths(original())).root(), original());
}

TEST_F(SyncRecoveryLibraryTest, SelectedCopyOpensFromTheOriginalAndFromTheCopy) {
  makeValidSelection();
  EXPECT_EQ(SyncRecoveryLibrary::activePaths(AppPaths(original())).root(), copy());
  EXPECT_EQ(SyncRecoveryLibrary::activePaths(AppPaths(copy())).root(), copy());
  EXPECT_EQ(SyncRecoveryLibrary::identity(AppPaths(copy())), recoveryId);
  EXPECT_EQ(SyncRecoveryLibrary::originalPaths(AppPaths(copy())).root(), original());
  fs::remove(selection());
  EXPECT_EQ(SyncRecoveryLibrary::activePaths(AppPaths(copy())).root(), original());
}

TEST_F(SyncRecoveryLibraryTest, FaultySelectionsAreRefused) {
  const std::string copyName = copy().filename().native();
  struct Row {
    const char* name;
    std::function<void()> spoil;
  };
  const Row rows[] = {
      {"empty file", [&] { writeText(selection(), ""); }},
      {"too large", [&] { writeText(selection(), std::string(4097, ' ')); }},
      {"not JSON", [&] { writeText(selection(), "{version"); }},
      {"name missing", [&] { writeText(selection(), R"({"version":1})"); }},
      {"version as text", [&] { writeText(selection(), R"({"version":"1","name":")" + copyName + R"("})"); }},
      {"version 2", [&] { writeText(selection(), R"({"version":2,"name":")" + copyName + R"("})"); }},
      {"another library's copy", [&] { writeText(selection(), R"({"version":1,"name":"Other-Recovery-x"})"); }},
      {"name leaves the folder",
       [&] { writeText(selection(), R"({"version":1,"name":"Ravo Notes-Recovery-/../x"})"); }},
      {"selection is a link",
       [&] {
         writeText(temporary() / "real.json", R"({"version":1,"name":")" + copyName + R"("})");
         fs::remove(selection());
         fs::create_symlink(temporary() / "real.json", selection());
       }},
      {"selection is a folder",
       [&] {
         fs::remove(selection());
         makeFolder(selection());
       }},
      {"copy missing", [&] { fs::remove_all(copy()); }},
      {"copy without marker", [&] { fs::remove(copy() / ".sync-recovery-library.json"); }},
      {"marker of another origin",
       [&] {
         writeText(copy() / ".sync-recovery-library.json",
                   std::string(R"({"version":1,"id":")") + recoveryId + R"(","origin":"Other"})");
       }},
      {"marker id not a UUID",
       [&] { writeText(copy() / ".sync-recovery-library.json", R"({"version":1,"id":"x","origin":"Ravo Notes"})"); }},
      {"copy is a link",
       [&] {
         fs::rename(copy(), temporary() / "moved-copy");
         fs::create_directory_symlink(temporary() / "moved-copy", copy());
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(original());
    fs::remove_all(copy());
    fs::remove_all(temporary() / "moved-copy");
    makeValidSelection();
    row.spoil();
    EXPECT_THROW((void)SyncRecoveryLibrary::activePaths(AppPaths(original())), RecoveryLibraryError);
  }
}

TEST_F(SyncRecoveryLibraryTest, DanglingSelectionLinkCountsAsNoSelection) {
  makeFolder(original());
  fs::create_symlink(temporary() / "nothing.json", selection());
  EXPECT_EQ(SyncRecoveryLibrary::activePaths(AppPaths(original())).root(), original());
}

TEST(RecoveryLibraryErrorTest, Descriptions) {
  EXPECT_EQ(RecoveryLibraryError(RecoveryLibraryError::Kind::invalidSelection).description(),
            "The recovery library selection is invalid. Your original library has been kept.");
  EXPECT_EQ(RecoveryLibraryError(RecoveryLibraryError::Kind::verificationFailed).description(),
            "The recovery copy failed verification. Your original library has been kept.");
}

}  // namespace
}  // namespace ravo
