// A lock or unlock cut short at any point is finished by the next launch's
// recovery (staged batches, then the privacy cleanup) with nothing lost and
// nothing left in the clear. Two kinds of cut, at every file-system call of
// the transition and its cleanup:
//  - power loss: the library's files live on an in-memory disk that forgets
//    whatever was never synced (the database stays on the real disk, which
//    SQLite keeps durable by itself);
//  - a child process killed with SIGKILL, on the real disk.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Crypto/CryptoEnvelope.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "RavoNotesCore/LockedNotes/NotePrivacy.h"
#include "RavoNotesCore/Privacy/SealedFileRead.h"
#include "TestSupport/FaultInjectingFileSystem.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MemoryFileSystem.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using testing::FaultInjectingFileSystem;
using testing::MemoryFileSystem;
using testing::TemporaryDirectory;

enum class Direction { lock, unlock };

// Under the sanitizers a child run costs several times more: the killed
// children then stop at every third call only.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t killStride = 3;
#else
constexpr std::uint64_t killStride = 1;
#endif

const std::string secretWord = "quokkaparsnip";
const std::string noteText = "Crash\n" + secretWord + "\n![](photo.png)\n[report.pdf](report.pdf)<!-- {} -->\n";
const std::map<std::string, std::string> plainFiles = {
    {"photo.png", std::string(3000, 'P') + "PHOTO-PLAIN-MARK"},
    {"report.pdf", std::string(2000, 'R') + "REPORT-PLAIN-MARK"},
};
const std::vector<std::string> plainNeedles = {secretWord, "PHOTO-PLAIN-MARK", "REPORT-PLAIN-MARK"};

// One library: its database on the real disk under `databaseFolder`, its
// files on `files` under `root`.
struct Library {
  Library(FileSystem& files, std::filesystem::path root, const std::filesystem::path& databaseFolder)
      : files(files), paths(std::move(root)), database(databaseFolder / "library.sqlite") {}

  NoteStore store() const { return NoteStore(database, std::nullopt, paths); }
  LockedNoteAccess access(const SymmetricKey& key, FileSystem& through) const {
    return LockedNoteAccess(store(), key, *NotePrivacy(store()).envelope(), PrivacyEnvironment{&through, nullptr});
  }

  FileSystem& files;
  AppPaths paths;
  AppDatabase database;
};

// A note with two attachments and plain journal files, locked already when
// the transition to cut is an unlock. Returns the note id.
std::string makeScene(Library& library, const SymmetricKey& key, Direction direction) {
  FileSystem& files = library.files;
  files.makeFolders(library.paths.attachments());
  files.makeFolders(library.paths.journal());
  const CryptoEnvelope envelope =
      CryptoEnvelope::wrapVaultKey(key, "pw", CryptoEnvelope::minimumIterations, systemRandom());
  const std::string json = envelope.json();
  library.database.pool()->write([&](Database& db) {
    db.execute("INSERT INTO crypto_envelope(id, envelope) VALUES(1, ?)", {Blob(json.begin(), json.end())});
  });
  const std::string id = library.store().create(noteText, std::chrono::system_clock::now()).id;
  files.makeFolders(library.paths.attachments() / id);
  for (const auto& [name, bytes] : plainFiles) files.writeNewFile(library.paths.attachments() / id / name, bytes);
  files.writeNewFile(library.paths.journal() / (id + ".jsonl"), "");
  files.writeNewFile(library.paths.journal() / (id + ".base"), noteText);
  if (direction == Direction::unlock) library.access(key, files).lock(id);
  return id;
}

// The scene made once on the real disk, copied for every cut: a library
// folder "Library" and its database beside it.
struct Scene {
  Scene(const SymmetricKey& key, Direction direction) {
    Library library(realFileSystem(), folder.path() / "Library", folder.path());
    id = makeScene(library, key, direction);
  }
  // A fresh copy of the whole scene in `to`.
  void copyTo(const std::filesystem::path& to) const {
    std::filesystem::copy(folder.path(), to, std::filesystem::copy_options::recursive);
  }
  // The library folder's files, for an in-memory disk.
  void copyFilesTo(FileSystem& disk, const std::filesystem::path& root) const {
    const std::filesystem::path library = folder.path() / "Library";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(library)) {
      const std::filesystem::path target = root / std::filesystem::relative(entry.path(), library);
      if (entry.is_directory()) disk.makeFolders(target);
      if (entry.is_regular_file()) disk.writeNewFile(target, realFileSystem().readFile(entry.path()));
    }
  }
  void copyDatabaseTo(const std::filesystem::path& to) const {
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), to / entry.path().filename());
    }
  }

  TemporaryDirectory folder{"ravo-lock-scene"};
  std::string id;
};

void run(const LockedNoteAccess& access, const std::string& id, Direction direction) {
  if (direction == Direction::lock) {
    access.lock(id);
  } else {
    access.removeLock(id);
  }
}

// The locked note's folder holds exactly the sealed files its payload names,
// and each opens to the bytes `expected` holds for its name.
void expectSealedWhole(Library& library, const SymmetricKey& key, const std::string& id,
                       const std::map<std::string, std::string>& expected) {
  const Note note = *library.store().note(id);
  ASSERT_TRUE(note.isLocked);
  const LockedNotePayload payload = LockedNoteAccess::openPayload(note, key);
  const std::filesystem::path folder = library.paths.attachments() / id;
  std::vector<std::string> stored;
  for (const auto& [name, storedName] : payload.attachments) {
    stored.push_back(storedName);
    ASSERT_TRUE(expected.contains(name)) << name;
    const SecureBytes opened = ChunkedCipher::decrypt(folder / storedName, key, storedName, 1 << 20, library.files);
    EXPECT_EQ(std::string(asText(opened)), expected.at(name)) << name;
  }
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(library.files.list(folder), stored) << "the folder holds the sealed files only";
}

// No file of the library folder or of the database holds a needle.
void expectNoPlaintext(Library& library, const std::filesystem::path& databaseFolder,
                       const std::vector<std::string>& needles) {
  std::vector<std::filesystem::path> everything;
  std::function<void(const std::filesystem::path&)> walk = [&](const std::filesystem::path& at) {
    for (const std::string& name : library.files.list(at)) {
      const std::optional<FileStatus> status = library.files.status(at / name);
      if (status && status->isDirectory()) walk(at / name);
      if (status && status->isRegular()) everything.push_back(at / name);
    }
  };
  walk(library.paths.root());
  for (const auto& entry : std::filesystem::directory_iterator(databaseFolder)) {
    if (entry.is_regular_file()) everything.push_back(entry.path());
  }
  for (const std::filesystem::path& path : everything) {
    const std::string bytes = path.native().starts_with(databaseFolder.native()) ? realFileSystem().readFile(path)
                                                                                 : library.files.readFile(path);
    for (const std::string& needle : needles) {
      EXPECT_EQ(bytes.find(needle), std::string::npos) << needle << " in the clear in " << path;
    }
  }
}

// What the next launch does, then the checks: the note is whole in one of
// its two forms, and a locked note left no plaintext behind.
void expectRecovered(Library& library, const SymmetricKey& key, const std::string& id,
                     const std::filesystem::path& databaseFolder) {
  (void)AttachmentFiles(library.paths, library.database, library.files).recover();
  NotePrivacy(library.store(), PrivacyEnvironment{&library.files, nullptr}).finishPendingCleanup();
  const auto count = [&](const char* sql) {
    return library.database.pool()->read([&](Database& db) { return *db.fetchValue<std::int64_t>(sql); });
  };
  EXPECT_EQ(count("SELECT count(*) FROM privacy_transition"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM staging_batch"), 0);

  const Note note = *library.store().note(id);
  const std::filesystem::path folder = library.paths.attachments() / id;
  std::vector<std::string> names = library.files.list(folder);
  if (!note.isLocked) {
    EXPECT_EQ(note.text, noteText);
    ASSERT_EQ(names, (std::vector<std::string>{"photo.png", "report.pdf"}));
    for (const auto& [name, bytes] : plainFiles) EXPECT_EQ(library.files.readFile(folder / name), bytes) << name;
    return;
  }
  EXPECT_EQ(LockedNoteAccess::openPayload(note, key).text, noteText);
  expectSealedWhole(library, key, id, plainFiles);
  expectNoPlaintext(library, databaseFolder, plainNeedles);
}

// Runs `action` on a fresh copy of the scene once for each number of
// file-system calls it may make before a power loss cuts it, and hands the
// library after each cut to `check` (with whether the cut came), until the
// action runs whole or a check fails. Returns the number of cuts made.
template <class Action, class Check>
int cutByPowerLossAtEveryCall(const Scene& scene, const char* folderName, Action action, Check check) {
  int cuts = 0;
  for (std::uint64_t calls = 0;; ++calls) {
    SCOPED_TRACE(calls);
    TemporaryDirectory databaseFolder(folderName);
    scene.copyDatabaseTo(databaseFolder.path());
    MemoryFileSystem disk;
    scene.copyFilesTo(disk, "/library");
    disk.syncEverything();
    Library library(disk, "/library", databaseFolder.path());

    FaultInjectingFileSystem faulty(disk);
    faulty.crashAfter(calls);
    try {
      action(library, faulty);
    } catch (const std::exception&) {
    }
    const bool crashed = faulty.crashed();
    disk.simulatePowerLoss();
    check(library, disk, databaseFolder.path(), crashed);
    if (::testing::Test::HasFailure() || !crashed) break;
    ++cuts;
  }
  return cuts;
}

class LockTransitionCrashTests : public ::testing::TestWithParam<Direction> {};

TEST_P(LockTransitionCrashTests, PowerLossAtEveryFileSystemCallIsFinishedByTheNextLaunch) {
  testing::LogCapture quiet;
  const SymmetricKey key = SymmetricKey::generate();
  const Scene scene(key, GetParam());
  const std::string& id = scene.id;
  const int cuts = cutByPowerLossAtEveryCall(
      scene, "ravo-lock-power",
      [&](Library& library, FileSystem& faulty) { run(library.access(key, faulty), id, GetParam()); },
      [&](Library& library, MemoryFileSystem&, const std::filesystem::path& databaseFolder, bool) {
        expectRecovered(library, key, id, databaseFolder);
      });
  EXPECT_GT(cuts, 20) << "the transition makes file-system calls to cut";
}

TEST_P(LockTransitionCrashTests, AChildKilledAtEveryFileSystemCallIsFinishedByTheNextLaunch) {
  testing::LogCapture quiet;
  const SymmetricKey key = SymmetricKey::generate();
  const Scene scene(key, GetParam());
  const std::string& id = scene.id;
  int kills = 0;
  for (std::uint64_t calls = 0;; calls += killStride) {
    SCOPED_TRACE(calls);
    TemporaryDirectory folder("ravo-lock-kill");
    scene.copyTo(folder.path());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FaultInjectingFileSystem killing(realFileSystem());
      Library library(realFileSystem(), folder.path() / "Library", folder.path());
      killing.killAfter(calls);
      try {
        run(library.access(key, killing), id, GetParam());
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "the child failed on its own";

    Library library(realFileSystem(), folder.path() / "Library", folder.path());
    expectRecovered(library, key, id, folder.path());
    if (::testing::Test::HasFailure() || !killed) break;
    ++kills;
  }
  EXPECT_GT(kills, 20 / static_cast<int>(killStride));
}

INSTANTIATE_TEST_SUITE_P(BothWays, LockTransitionCrashTests, ::testing::Values(Direction::lock, Direction::unlock),
                         [](const ::testing::TestParamInfo<Direction>& info) {
                           return info.param == Direction::lock ? std::string("Lock") : std::string("Unlock");
                         });

// Adding an attachment to a locked note and copying it, cut by a power loss
// at every file-system call: after the next launch's recovery the write is
// whole or absent, and nothing is in the clear.
TEST(LockedNoteWriteCrashTests, AddsAndCopiesArePowerLossSafe) {
  testing::LogCapture quiet;
  const SymmetricKey key = SymmetricKey::generate();
  const Scene scene(key, Direction::unlock);  // a locked note with two sealed files
  const std::string& id = scene.id;
  const std::string added = std::string(1000, 'A') + "ADDED-PLAIN-MARK";
  std::map<std::string, std::string> withAdded = plainFiles;
  withAdded["added.png"] = added;
  std::vector<std::string> needles = plainNeedles;
  needles.push_back("ADDED-PLAIN-MARK");

  for (const bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "conflict copy" : "added attachment");
    (void)cutByPowerLossAtEveryCall(
        scene, "ravo-locked-write-power",
        [&](Library& library, FileSystem& faulty) {
          const LockedNoteAccess access = library.access(key, faulty);
          if (copy) {
            (void)access.createConflictCopy(id, noteText, std::chrono::system_clock::now());
          } else {
            (void)access.addAttachment(added, "added.png", id);
          }
        },
        [&](Library& library, MemoryFileSystem& disk, const std::filesystem::path& databaseFolder, bool crashed) {
          (void)AttachmentFiles(library.paths, library.database, disk).recover();
          expectSealedWhole(library, key, id, copy ? plainFiles : withAdded);
          const std::vector<std::string> others = library.database.pool()->read(
              [&](Database& db) { return db.fetchValues<std::string>("SELECT id FROM note WHERE id <> ?", {id}); });
          for (const std::string& other : others) expectSealedWhole(library, key, other, plainFiles);
          if (!crashed) {
            EXPECT_EQ(others.size(), copy ? 1u : 0u);
            EXPECT_EQ(LockedNoteAccess::openPayload(*library.store().note(id), key).attachments.size(), copy ? 2u : 3u);
          }
          expectNoPlaintext(library, databaseFolder, needles);
        });
  }
}

}  // namespace
}  // namespace ravo
