// Ends a real child process with SIGKILL while it adds an attachment to a note
// and checks that the next opening of the library leaves the note with the
// whole file and its link, or with neither: no stray file in the note's
// folder, no staging leftovers.
//
// The child is this test program itself, started with a filter that runs only
// AttachmentKillChild.Run and with the scenario in its environment. It reports
// through a pipe when it reaches the chosen point and then waits to be killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "RavoNotesAutomation/Service/AttachmentWrites.h"
#include "RavoNotesAutomation/Service/AutomationLibrary.h"
#include "RavoNotesCore/Attachments/AttachmentStore.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/Record.h"
#include "RavoNotesCore/Text/TextKeys.h"
#include "TestSupport/ChildRun.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

namespace stdfs = std::filesystem;

constexpr int kReportDescriptor = 3;
const char* const kLibraryVariable = "RAVO_ADD_KILL_LIBRARY";
const char* const kPointVariable = "RAVO_ADD_KILL_POINT";
const char* const kText = "Title\nbody\n";

// Big enough that its staging is real disk work.
std::string fileBytes() {
  std::string bytes(4 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
  return bytes;
}

AutomationLibrary openLibrary(const stdfs::path& root) {
  return AutomationLibrary::open(root.string(), {}, AppPaths(root.parent_path() / "production"));
}

AutomationService serviceFor(const AutomationLibrary& library, const AttachmentStore& store) {
  return AutomationService(library.database, library.store,
                           AutomationContext::isolated(std::chrono::system_clock::now()), NoteScope::unrestricted(),
                           [&store](const std::string& name, const std::string& id, Database& db) {
                             return store.url(name, id, db).has_value();
                           });
}

void report(char code) {
  while (::write(kReportDescriptor, &code, 1) < 0 && errno == EINTR) {
  }
}

[[noreturn]] void reportAndWait() {
  report('R');
  for (;;) ::pause();  // wait for SIGKILL
}

TEST(AttachmentKillChild, Run) {
  const char* root = std::getenv(kLibraryVariable);
  if (root == nullptr) GTEST_SKIP() << "runs only as the child of the kill tests";
  const std::string point = std::getenv(kPointVariable);
  const AutomationLibrary library = openLibrary(root);
  const AttachmentStore store(library.paths, library.database);
  AutomationService service = serviceFor(library, store);
  // Before the write: the bytes are staged. After the commit: the text links
  // a file not yet moved into place.
  service.beforeCommit = [&](int) {
    if (point == "staged") reportAndWait();
  };
  service.afterCommit = [&] {
    if (point == "committed") reportAndWait();
  };
  if (point == "installed") {
    // Killed right after the whole add returned.
    (void)addAttachment(service, store, NoteSelector::byId("n1"), fileBytes(), "photo.png", false, TagPosition::bottom);
    reportAndWait();
  }
  (void)addAttachment(service, store, NoteSelector::byId("n1"), fileBytes(), "photo.png", false, TagPosition::bottom);
  report('D');
}

class AttachmentKillTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const AppPaths paths(root());
    paths.createDirectories();
    AppDatabase database(paths.database());
    Note note;
    note.id = "n1";
    note.text = kText;
    note.title = "Title";
    note.titleKey = TitleKey::make(note.title);
    note.createdAt = note.modifiedAt = std::chrono::system_clock::now();
    database.pool()->write([&](Database& db) { records::insert(db, note); });
    // A file already taken under the wished name: the add picks "photo 2.png".
    testing::writeText(paths.attachments() / "n1" / "photo.png", "older");
  }

  stdfs::path root() const { return folder.path() / "library"; }

  // Runs the child until it reports the point, then kills it.
  void runAndKill(const std::string& point) {
    const testing::ChildReport report = testing::runChildUntilReport(
        "AttachmentKillChild.Run",
        {std::string(kLibraryVariable) + "=" + root().string(), std::string(kPointVariable) + "=" + point},
        kReportDescriptor, 'R');
    ASSERT_EQ(report.code, 'R') << "the child did not reach " << point;
    EXPECT_TRUE(WIFSIGNALED(report.status) && WTERMSIG(report.status) == SIGKILL);
  }

  static std::vector<std::string> names(const stdfs::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (stdfs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      found.push_back(it->path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  testing::TemporaryDirectory folder;
};

TEST_P(AttachmentKillTest, OpeningAfterAKillLeavesTheFileWithItsLinkOrNeither) {
  const std::string point = GetParam();
  runAndKill(point);

  // The tool or the server opening the library finishes what the kill left.
  const AutomationLibrary library = openLibrary(root());
  const std::string text = library.database.pool()->read(
      [](Database& db) { return *db.fetchValue<std::string>("SELECT text FROM note WHERE id = 'n1'"); });
  const stdfs::path notes = library.paths.attachments() / "n1";
  if (point == "staged") {
    EXPECT_EQ(text, kText);
    EXPECT_EQ(names(notes), std::vector<std::string>{"photo.png"});
  } else {
    EXPECT_EQ(text, "Title\nbody\n![](photo%202.png)\n");
    EXPECT_EQ(names(notes), (std::vector<std::string>{"photo 2.png", "photo.png"}));
    EXPECT_TRUE(testing::readText(notes / "photo 2.png") == fileBytes());
  }
  EXPECT_EQ(testing::readText(notes / "photo.png"), "older");
  EXPECT_TRUE(names(library.paths.attachments() / ".staging").empty());
  EXPECT_EQ(library.database.pool()->read(
                [](Database& db) { return db.fetchValue<std::int64_t>("SELECT count(*) FROM staging_batch"); }),
            0);
}

INSTANTIATE_TEST_SUITE_P(EveryPoint, AttachmentKillTest, ::testing::Values("staged", "committed", "installed"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace ravo
