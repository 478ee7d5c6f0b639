// Every acknowledged edit survives a crash: a child process edits a note
// through a session and reports each acknowledged transaction over a pipe
// until it is killed with SIGKILL at a random point; and a run against an
// in-memory disk is cut at every file-system call and then loses power.
// After reopening, the note holds the initial text with every acknowledged
// change applied exactly once and nothing that was never synced. Both run
// with plain journals and with journals sealed under a notes key.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <random>
#include <thread>

#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Journal/JournalCodec.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Session/NoteSession.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "TestSupport/FaultInjectingFileSystem.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/ManualDebounceScheduler.h"
#include "TestSupport/MemoryFileSystem.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using namespace std::chrono_literals;
using testing::ManualDebounceScheduler;

// Kills per journal form; the two forms together make 1,000.
#if defined(__SANITIZE_ADDRESS__)
constexpr int killRuns = 100;
#else
constexpr int killRuns = 500;
#endif

enum class JournalForm { plain, sealed };

std::string formName(const ::testing::TestParamInfo<JournalForm>& info) {
  return info.param == JournalForm::plain ? "Plain" : "Sealed";
}

// The same key in the parent and in every child, as the notes key would be.
std::shared_ptr<const SymmetricKey> journalKeyFor(JournalForm form) {
  if (form == JournalForm::plain) return nullptr;
  std::array<std::uint8_t, SymmetricKey::byteCount> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
  return std::make_shared<const SymmetricKey>(*SymmetricKey::fromBytes(bytes));
}

// What a non-empty journal file must begin with in each form.
std::string_view recordStart(JournalForm form) {
  return form == JournalForm::plain ? std::string_view("{") : JournalCodec::entryPrefix;
}

const std::string initialText = "start\n";

// Transaction i appends this token; the script is the same in every run.
std::string token(int i) {
  return std::to_string(i) + ";";
}

std::string textAfter(int transactions) {
  std::string text = initialText;
  for (int i = 0; i < transactions; ++i) text += token(i);
  return text;
}

ChangeSet appendingToken(const std::string& text, int i) {
  return ChangeSet(
      {ChangeSet::Section::retain(static_cast<std::int64_t>(text.size())), ChangeSet::Section::replace(0, token(i))});
}

// Applies transaction i; true when acknowledged. Every seventh transaction
// is followed by the pause that commits, every eleventh by a flush.
bool step(NoteSession& session, ManualDebounceScheduler& scheduler, int i) {
  const ApplyResult result = session.apply("tx-" + std::to_string(i), i, appendingToken(session.text(), i));
  if (result.kind != ApplyResult::Kind::acked) return false;
  if (i % 7 == 6) scheduler.advance(400ms);
  if (i % 11 == 10) session.flush();
  return true;
}

NoteSession::Options optionsWith(std::shared_ptr<ManualDebounceScheduler> scheduler, FileSystem* fs) {
  NoteSession::Options options;
  options.scheduler = std::move(scheduler);
  options.fileSystem = fs;
  return options;
}

// ---- Killed child processes ----

class NoteSessionCrashTest : public ::testing::TestWithParam<JournalForm> {};

[[noreturn]] void editUntilKilled(const AppPaths& paths, const std::string& noteId,
                                  std::shared_ptr<const SymmetricKey> key, int reportFd) {
  try {
    AppDatabase database(paths.root() / "library.sqlite");
    auto store = std::make_shared<PlainNoteSessionStore>(NoteStore(database, std::nullopt, paths));
    auto scheduler = std::make_shared<ManualDebounceScheduler>();
    auto session = NoteSession::open(noteId, store, paths.journal(), key, optionsWith(scheduler, nullptr));
    const int first = static_cast<int>(session->revision());
    for (int i = first;; ++i) {
      if (!step(*session, *scheduler, i)) ::_exit(3);
      const std::int32_t acked = i;
      if (::write(reportFd, &acked, sizeof acked) != sizeof acked) ::_exit(4);
    }
  } catch (...) {
    ::_exit(2);
  }
}

TEST_P(NoteSessionCrashTest, AcknowledgedEditsSurviveSIGKILLAtRandomPoints) {
  const auto key = journalKeyFor(GetParam());
  // A killed process leaves its writes in the page cache on any file
  // system, so a folder in memory proves the same and spares the disk.
  testing::TemporaryDirectory directory("ravo-session-kill", testing::memoryBackedTemporaryFolder());
  const AppPaths paths(directory.path() / "Library");
  std::filesystem::create_directories(paths.journal());
  std::string noteId;
  {
    AppDatabase database(paths.root() / "library.sqlite");
    noteId = NoteStore(database, std::nullopt, paths).create(initialText, std::chrono::system_clock::now()).id;
  }
  std::mt19937 random(GetParam() == JournalForm::plain ? 20261217 : 20261218);
  const std::filesystem::path journalFile = paths.journal() / (noteId + ".jsonl");
  int duplicates = 0;
  int refusedAsStale = 0;
  int acknowledged = 0;
  int journalsLeft = 0;
  for (int run = 0; run < killRuns; ++run) {
    SCOPED_TRACE(run);
    // Each run starts from a fresh note so that the script's revisions match.
    {
      AppDatabase database(paths.root() / "library.sqlite");
      NoteStore store(database, std::nullopt, paths);
      const Note current = *store.note(noteId);
      (void)store.updateText(noteId, initialText, current.revision, std::chrono::system_clock::now());
    }
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      editUntilKilled(paths, noteId, key, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    const int killAfter = static_cast<int>(random() % 16);
    int acks = 0;
    std::int32_t acked = 0;
    while (acks < killAfter && ::read(pipeFds[0], &acked, sizeof acked) == sizeof acked) ++acks;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
    ::kill(child, SIGKILL);
    while (::read(pipeFds[0], &acked, sizeof acked) == sizeof acked) ++acks;
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own with " << WEXITSTATUS(status);
    acknowledged += acks;
    const std::string left = testing::readText(journalFile);
    if (!left.empty()) {
      const std::string_view start = recordStart(GetParam());
      ASSERT_EQ(std::string_view(left).substr(0, start.size()), start.substr(0, left.size())) << left;
      ++journalsLeft;
    }

    AppDatabase database(paths.root() / "library.sqlite");
    auto store = std::make_shared<PlainNoteSessionStore>(NoteStore(database, std::nullopt, paths));
    auto scheduler = std::make_shared<ManualDebounceScheduler>();
    auto session = NoteSession::open(noteId, store, paths.journal(), key, optionsWith(scheduler, nullptr));
    // The one transaction after the last report may have been synced before
    // the kill; nothing later can be there.
    const bool exact = session->text() == textAfter(acks);
    ASSERT_TRUE(exact || session->text() == textAfter(acks + 1))
        << "acknowledged " << acks << ", reopened as " << session->text();
    EXPECT_EQ(store->note(noteId)->text, session->text()) << "opening commits what it replayed";
    EXPECT_FALSE(session->recoveryConflictCopyId());
    // Resending the last change that reached the journal is never applied
    // twice: a replayed id is remembered, and a committed one is stale.
    const int applied = exact ? acks : acks + 1;
    if (applied > 0) {
      const int last = applied - 1;
      const ApplyResult resent =
          session->apply("tx-" + std::to_string(last), last, appendingToken(textAfter(last), last));
      ASSERT_NE(resent.kind, ApplyResult::Kind::acked) << "a resent change is never applied twice";
      (resent.kind == ApplyResult::Kind::duplicate ? duplicates : refusedAsStale) += 1;
    }
    session->invalidate();
  }
  std::cout << "[ killed ] " << formName({GetParam(), 0}) << ": " << killRuns << " runs, " << acknowledged
            << " acknowledged transactions, " << journalsLeft << " journals replayed at reopening; resent last "
            << "change: " << duplicates << " duplicate (still journaled), " << refusedAsStale
            << " refused (committed before the kill)\n";
  EXPECT_GT(journalsLeft, killRuns / 4) << "most kills should leave a journal to replay";
}

// ---- Power loss at every file-system call ----

// A store that keeps notes in memory and, like the library database, makes
// every write durable before it returns; it refuses writes once the process
// is taken to have died.
class DurableMemoryStore final : public NoteSessionStore {
 public:
  explicit DurableMemoryStore(std::function<bool()> dead) : dead_(std::move(dead)) {}
  std::optional<Note> note(std::string_view id) override {
    if (id != note_.id) return std::nullopt;
    return note_;
  }
  Note updateText(std::string_view id, std::string_view text, std::int64_t expectedRevision, Date now) override {
    if (dead_()) throw std::runtime_error("the process is gone");
    if (note_.revision != expectedRevision) throw StoreError::revisionConflict(note_.revision);
    note_.text = std::string(text);
    note_.revision += 1;
    note_.modifiedAt = now;
    return note_;
  }
  Note createConflictCopy(std::string_view, std::string_view, Date) override {
    throw std::runtime_error("no conflict copies in this script");
  }
  BrowserRecoveryResult preserveBrowserRecovery(std::string_view, std::string_view, std::int64_t, Date) override {
    throw std::runtime_error("no browser recovery in this script");
  }

  Note note_;

 private:
  std::function<bool()> dead_;
};

TEST_P(NoteSessionCrashTest, AcknowledgedEditsSurvivePowerLossAtEveryFileSystemCall) {
  const auto key = journalKeyFor(GetParam());
  const std::filesystem::path folder = "/library/Journal";
  constexpr int transactions = 30;
  testing::LogCapture quiet;  // the failures after the cut are logged on purpose
  int crashPoints = 0;
  for (std::uint64_t cut = 0;; ++cut) {
    SCOPED_TRACE(cut);
    testing::MemoryFileSystem disk;
    testing::FaultInjectingFileSystem faulty(disk);
    auto store = std::make_shared<DurableMemoryStore>([&] { return faulty.crashed(); });
    store->note_.id = "0190f3c2-1a7b-7c3d-9e4f-5a6b7c8d9e0f";
    store->note_.text = initialText;
    faulty.crashAfter(cut);
    auto scheduler = std::make_shared<ManualDebounceScheduler>();
    int acks = 0;
    try {
      auto session = NoteSession::open(store->note_.id, store, folder, key, optionsWith(scheduler, &faulty));
      for (int i = 0; i < transactions && !faulty.crashed(); ++i) {
        if (!step(*session, *scheduler, i)) break;
        if (faulty.crashed()) break;  // the answer never left the dying process
        ++acks;
      }
    } catch (const std::exception&) {
      ASSERT_TRUE(faulty.crashed()) << "only the cut may fail a step";
    }
    const bool finished = !faulty.crashed();
    disk.simulatePowerLoss();

    auto reopenedScheduler = std::make_shared<ManualDebounceScheduler>();
    auto alive = std::make_shared<DurableMemoryStore>([] { return false; });
    alive->note_ = store->note_;
    auto session = NoteSession::open(alive->note_.id, alive, folder, key, optionsWith(reopenedScheduler, &disk));
    const bool exact = session->text() == textAfter(acks);
    ASSERT_TRUE(exact || session->text() == textAfter(acks + 1))
        << "acknowledged " << acks << ", reopened as " << session->text();
    EXPECT_EQ(alive->note_.text, session->text());
    if (finished) {
      EXPECT_EQ(acks, transactions);
      break;
    }
    ++crashPoints;
  }
  std::cout << "[ power  ] " << formName({GetParam(), 0}) << ": " << crashPoints
            << " crash points, each followed by a power loss\n";
  EXPECT_GT(crashPoints, 100);
}

INSTANTIATE_TEST_SUITE_P(JournalForms, NoteSessionCrashTest, ::testing::Values(JournalForm::plain, JournalForm::sealed),
                         formName);

}  // namespace
}  // namespace ravo
