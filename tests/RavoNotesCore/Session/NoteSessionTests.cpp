#include <gtest/gtest.h>

#include <system_error>

#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Session/NoteSession.h"
#include "RavoNotesCore/Session/NoteSessionRegistry.h"
#include "RavoNotesCore/Store/StoreFixture.h"
#include "RavoNotesCore/Support/FileOperationError.h"
#include "RavoNotesCore/Text/ThreeWayMerge.h"
#include "TestSupport/FakeClock.h"
#include "TestSupport/FaultInjectingFileSystem.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/ManualDebounceScheduler.h"
#include "TestSupport/MemoryFileSystem.h"

namespace ravo {
namespace {

using namespace std::chrono_literals;
using testing::FaultInjectingFileSystem;
using testing::ManualDebounceScheduler;
using testing::MemoryFileSystem;
using Op = FileSystem::Operation;

const std::filesystem::path journalFolder = "/library/Journal";

// The change that turns `from` into `to`.
ChangeSet edit(const std::string& from, const std::string& to) {
  return ThreeWayMerge::changeSet(from, to);
}

class NoteSessionTest : public testing::StoreTest {
 protected:
  std::shared_ptr<NoteSession> open(const std::string& id, FileSystem* fs = nullptr,
                                    std::shared_ptr<const SymmetricKey> key = nullptr) {
    NoteSession::Options options;
    options.scheduler = scheduler;
    options.clock = &clock;
    options.fileSystem = fs ? fs : &disk;
    return NoteSession::open(id, sessionStore, journalFolder, std::move(key), options);
  }
  // Types `to` over the session's text as one transaction.
  ApplyResult type(NoteSession& session, const std::string& txId, const std::string& to) {
    return session.apply(txId, session.revision(), edit(session.text(), to));
  }
  std::string stored(const std::string& id) { return store_.note(id)->text; }
  std::int64_t storedRevision(const std::string& id) { return store_.note(id)->revision; }
  // Another writer stores a text.
  void storeElsewhere(const std::string& id, const std::string& text) {
    (void)store_.updateText(id, text, storedRevision(id), testing::dateAt(1'800'000'000'000));
  }
  std::vector<JournalEntry> journalEntries(const std::string& id) {
    return JournalCodec(id, nullptr).readEntries(disk.readFile(journalFolder / (id + ".jsonl")), "", "");
  }

  MemoryFileSystem disk;
  testing::FakeClock clock;
  std::shared_ptr<ManualDebounceScheduler> scheduler = std::make_shared<ManualDebounceScheduler>();
  std::shared_ptr<NoteSessionStore> sessionStore = std::make_shared<PlainNoteSessionStore>(store_);
};

TEST_F(NoteSessionTest, TransactionsAreJournaledBeforeTheyAreAckedAndCommittedAfterAPause) {
  const Note note = make("Title\nbody");
  auto session = open(note.id);
  std::vector<NoteSessionActivity::Kind> activity;
  session->addActivityListener([&](const NoteSessionActivity& a) { activity.push_back(a.kind); });

  EXPECT_EQ(type(*session, "t1", "Title\nbody!"), ApplyResult::acked(1));
  EXPECT_EQ(journalEntries(note.id).size(), 1u) << "journaled before the answer";
  auto base = EditJournal::openForRecovery(journalFolder, note.id, "", nullptr, false, std::nullopt, &disk)->base();
  EXPECT_EQ(base, (JournalBase{note.revision, "Title\nbody"})) << "the first entry brings its base";
  scheduler->advance(300ms);
  EXPECT_EQ(type(*session, "t2", "Title\nbody!!"), ApplyResult::acked(2));
  scheduler->advance(300ms);
  EXPECT_EQ(stored(note.id), "Title\nbody") << "an edit postpones the commit";
  scheduler->advance(100ms);
  EXPECT_EQ(stored(note.id), "Title\nbody!!");
  EXPECT_TRUE(journalEntries(note.id).empty()) << "the journal is emptied once the commit holds";
  EXPECT_FALSE(disk.exists(journalFolder / (note.id + ".base")));
  using K = NoteSessionActivity::Kind;
  EXPECT_EQ(activity, (std::vector<K>{K::edited, K::edited, K::committed}));

  EXPECT_EQ(type(*session, "t3", "Title\nbody!!?"), ApplyResult::acked(3));
  base = EditJournal::openForRecovery(journalFolder, note.id, "", nullptr, false, std::nullopt, &disk)->base();
  EXPECT_EQ(base, (JournalBase{storedRevision(note.id), "Title\nbody!!"}));
}

TEST_F(NoteSessionTest, TransactionsAreJudgedInOrder) {
  const Note note = make("abc");
  auto session = open(note.id);
  ASSERT_EQ(type(*session, "t1", "abcd"), ApplyResult::acked(1));
  struct Case {
    const char* name;
    std::string txId;
    std::int64_t baseRevision;
    ChangeSet change;
    ApplyResult expected;
  };
  const std::vector<Case> cases = {
      {"a resent id", "t1", 0, edit("abc", "abcd"), ApplyResult::duplicate(1)},
      {"one behind", "t2", 0, edit("abcd", "abcde"), ApplyResult::needsFullText(1)},
      {"one ahead", "t2", 2, edit("abcd", "abcde"), ApplyResult::needsFullText(1)},
      {"wrong length", "t2", 1, edit("abc", "abcX"), ApplyResult::needsFullText(1)},
      {"splits a pair", "t2", 1, ChangeSet({ChangeSet::Section::retain(5)}), ApplyResult::needsFullText(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(session->apply(c.txId, c.baseRevision, c.change), c.expected);
    EXPECT_EQ(session->text(), "abcd");
  }
  EXPECT_EQ(journalEntries(note.id).size(), 1u);
}

TEST_F(NoteSessionTest, TheLast512TransactionIdsAreRemembered) {
  const Note note = make("");
  auto session = open(note.id);
  std::string text;
  for (int i = 0; i <= 512; ++i) {
    ASSERT_EQ(type(*session, "t" + std::to_string(i), text + "x"), ApplyResult::acked(i + 1));
    text += "x";
  }
  EXPECT_EQ(session->apply("t1", 0, edit("", "x")), ApplyResult::duplicate(513));
  EXPECT_EQ(session->apply("t0", 0, edit("", "x")), ApplyResult::needsFullText(513)) << "forgotten: judged anew";

  session->invalidate();
  session = open(note.id);
  ASSERT_EQ(session->revision(), 513) << "all 513 entries replayed";
  EXPECT_EQ(session->apply("t1", 0, edit("", "x")), ApplyResult::duplicate(513));
  EXPECT_EQ(session->apply("t512", 512, edit(text.substr(1), text)), ApplyResult::duplicate(513));
  EXPECT_EQ(session->apply("t0", 0, edit("", "x")), ApplyResult::needsFullText(513))
      << "a replay remembers only the newest 512 ids";
}

TEST_F(NoteSessionTest, AFailedAppendIsNotAckedAndTheSameIdMayComeAgain) {
  const Note note = make("abc");
  FaultInjectingFileSystem faulty(disk);
  auto session = open(note.id, &faulty);
  faulty.failOn(Op::write, 1);
  testing::LogCapture log;
  EXPECT_EQ(type(*session, "t1", "abcd"), ApplyResult::needsFullText(0));
  EXPECT_EQ(session->text(), "abc");
  EXPECT_EQ(log.messages(log::Level::error),
            std::vector<std::string>{"note " + note.id + ": journal append failed, tx not acked"});
  EXPECT_EQ(type(*session, "t1", "abcd"), ApplyResult::acked(1));
}

TEST_F(NoteSessionTest, AFailedTruncationIsRetriedBeforeTheNextTransaction) {
  const Note note = make("abc");
  FaultInjectingFileSystem faulty(disk);
  auto session = open(note.id, &faulty);
  ASSERT_EQ(type(*session, "t1", "abcd"), ApplyResult::acked(1));
  faulty.reset();
  faulty.failOn(Op::truncateFile, 1);
  session->flush();
  EXPECT_EQ(stored(note.id), "abcd") << "the commit stands";
  EXPECT_FALSE(session->isJournalUsable());
  EXPECT_EQ(type(*session, "t2", "abcde"), ApplyResult::acked(2)) << "the flush before it repairs the journal";
  EXPECT_EQ(journalEntries(note.id).size(), 1u);
}

TEST_F(NoteSessionTest, HeldTextIsJournaledButNotCommitted) {
  const Note note = make("Note\n");
  auto session = open(note.id);
  ASSERT_EQ(type(*session, "t1", "Note\nfinal provisional"), ApplyResult::acked(1));
  session->setHeldRange(NoteSession::Range{11, 22});
  session->flush();
  EXPECT_EQ(stored(note.id), "Note\nfinal ");
  const auto entries = journalEntries(note.id);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].txId.starts_with("held-"));

  session->flush();
  EXPECT_EQ(journalEntries(note.id).size(), 1u) << "nothing new to commit: the held entry stays";

  session.reset();
  session = open(note.id);
  EXPECT_EQ(session->text(), "Note\nfinal provisional") << "the held text survives a reopening";

  session->setHeldRange(NoteSession::Range{11, 99});
  ASSERT_EQ(type(*session, "t2", "Note\nfinal provisional."), ApplyResult::acked(2));
  session->flush();
  EXPECT_EQ(stored(note.id), "Note\nfinal provisional.") << "a range beyond the text commits it all";
}

TEST_F(NoteSessionTest, AMergeCommitsWithoutTheHeldTextUnlessItReplacedSomeOfIt) {
  struct Case {
    const char* name;
    NoteSession::Range held;  // in "top\nmid\nend held"
    std::string stored;       // what the merge commits
  };
  const std::vector<Case> cases = {
      {"the other writer changed text outside the range", {11, 16}, "TOP\nmid\nend"},
      {"the other writer changed text inside the range", {0, 16}, "TOP\nmid\nend held"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Note note = make("top\nmid\nend");
    auto session = open(note.id);
    ASSERT_EQ(type(*session, "t", "top\nmid\nend held").kind, ApplyResult::Kind::acked);
    session->setHeldRange(c.held);
    storeElsewhere(note.id, "TOP\nmid\nend");
    EXPECT_EQ(session->handleExternalChange().kind, ExternalChangeOutcome::Kind::merged);
    EXPECT_EQ(stored(note.id), c.stored);
    EXPECT_EQ(session->text(), "TOP\nmid\nend held");
    EXPECT_EQ(session->heldRange(), c.held) << "the session's range itself stays";
  }
}

TEST_F(NoteSessionTest, APendingJournalIsDiscardedOnlyAtTheConfirmedRevision) {
  const Note note = make("abc");
  auto session = open(note.id);
  ASSERT_EQ(type(*session, "t", "abcd").kind, ApplyResult::Kind::acked);
  EXPECT_EQ(session->recoveryBaseRevision("abcd", 99), note.revision) << "the session's own text";
  EXPECT_EQ(session->recoveryBaseRevision("ab\r\ncd", 99), 99) << "another text keeps the caller's revision";
  EXPECT_EQ(session->recoveryBaseRevision("abcd\r\n", 99), 99);

  try {
    session->discardPendingJournalAfterConfirmation(0);
    ADD_FAILURE() << "discarded at a stale revision";
  } catch (const FileOperationError& error) {
    EXPECT_EQ(error.kind, FileOperationError::Kind::writeUnknown);
  }
  EXPECT_EQ(journalEntries(note.id).size(), 1u);
  session->discardPendingJournalAfterConfirmation(1);
  EXPECT_TRUE(journalEntries(note.id).empty());
  EXPECT_EQ(session->text(), "abcd") << "the texts stay as they are";
  scheduler->advance(1s);
  EXPECT_EQ(stored(note.id), "abc") << "the pending commit was cancelled";
}

TEST_F(NoteSessionTest, ExternalChangesAreAdoptedMergedOrKeptInACopy) {
  struct Case {
    const char* name;
    std::string local;  // typed over "a\nb\nc\nd\ne"; empty: nothing typed
    std::string other;  // stored meanwhile; empty: only the revision moves
    ExternalChangeOutcome::Kind outcome;
    std::string text;  // the session's text and the note's afterwards
    std::string copy;  // the conflict copy's text
  };
  const std::string base = "a\nb\nc\nd\ne";
  const std::vector<Case> cases = {
      {"only the revision moved", "a\nB\nc\nd\ne", "", ExternalChangeOutcome::Kind::unchanged, "a\nB\nc\nd\ne", ""},
      {"nothing local", "", "a\nb\nc\nd\nE", ExternalChangeOutcome::Kind::adopted, "a\nb\nc\nd\nE", ""},
      {"separate places", "A\nb\nc\nd\ne", "a\nb\nc\nd\nE", ExternalChangeOutcome::Kind::merged, "A\nb\nc\nd\nE", ""},
      {"same place", "a\nb\nC1\nd\ne", "a\nb\nC2\nd\ne", ExternalChangeOutcome::Kind::conflictCopy, "a\nb\nC1\nd\ne",
       "a\nb\nC2\nd\ne"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Note note = make(base);
    auto session = open(note.id);
    std::vector<std::string> heard;
    std::vector<std::string> copies;
    session->addTextListener([&](const std::string& text, const ChangeSet&) { heard.push_back(text); });
    session->addConflictCopyListener([&](const std::string& id) { copies.push_back(id); });
    if (!c.local.empty()) {
      ASSERT_EQ(type(*session, "t", c.local).kind, ApplyResult::Kind::acked);
    }
    if (c.other.empty()) {
      (void)store_.updateText(note.id, base, note.revision, testing::dateAt(1'800'000'000'000));
    } else {
      storeElsewhere(note.id, c.other);
    }
    const ExternalChangeOutcome outcome = session->handleExternalChange();
    EXPECT_EQ(outcome.kind, c.outcome);
    EXPECT_EQ(session->text(), c.text);
    EXPECT_EQ(stored(note.id), c.text);
    EXPECT_EQ(session->committedStoreRevision(), storedRevision(note.id));
    if (c.outcome == ExternalChangeOutcome::Kind::adopted || c.outcome == ExternalChangeOutcome::Kind::merged) {
      ASSERT_FALSE(heard.empty());
      EXPECT_EQ(heard.back(), c.text) << "the editor hears the new text";
    }
    if (c.copy.empty()) {
      EXPECT_TRUE(copies.empty());
    } else {
      ASSERT_EQ(copies, std::vector<std::string>{outcome.noteId});
      EXPECT_EQ(stored(outcome.noteId), c.copy);
    }
    EXPECT_EQ(session->handleExternalChange(), ExternalChangeOutcome::unchanged());
  }
}

TEST_F(NoteSessionTest, ACommitRefusedThreeTimesInARowGivesUp) {
  const Note note = make("a\nb");
  auto session = open(note.id);
  ASSERT_EQ(type(*session, "t", "a\nb!").kind, ApplyResult::Kind::acked);
  int writes = 0;
  session->beforeCommitForTesting = [&] { storeElsewhere(note.id, "a" + std::to_string(++writes) + "\nb"); };
  testing::LogCapture log;
  try {
    session->flush();
    FAIL() << "no conflict";
  } catch (const StoreError& error) {
    EXPECT_EQ(error.kind, StoreError::Kind::revisionConflict);
    EXPECT_EQ(error.current, storedRevision(note.id));
  }
  EXPECT_EQ(log.messages(log::Level::error).back(), "note " + note.id + ": giving up after 3 revision conflicts");
}

TEST_F(NoteSessionTest, OpeningReplaysTheJournalLeftByACrash) {
  struct Case {
    const char* name;
    std::string storedMeanwhile;  // empty: nobody stored the note
    std::string expected;
    bool copy;
  };
  const std::vector<Case> cases = {
      {"store untouched", "", "one\ntwo!!\nthree\nfour", false},
      {"store holds an intermediate text", "one\ntwo!\nthree\nfour", "one\ntwo!!\nthree\nfour", false},
      {"store changed elsewhere", "one\ntwo\nthree\nFOUR", "one\ntwo!!\nthree\nFOUR", false},
      {"store changed the same line", "one\nTWO\nthree\nfour", "one\ntwo!!\nthree\nfour", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Note note = make("one\ntwo\nthree\nfour");
    {
      auto session = open(note.id);
      ASSERT_EQ(type(*session, "t1", "one\ntwo!\nthree\nfour").kind, ApplyResult::Kind::acked);
      ASSERT_EQ(type(*session, "t2", "one\ntwo!!\nthree\nfour").kind, ApplyResult::Kind::acked);
      session->invalidate();  // as a crash: nothing committed
    }
    if (!c.storedMeanwhile.empty()) storeElsewhere(note.id, c.storedMeanwhile);
    auto session = open(note.id);
    EXPECT_EQ(session->text(), c.expected);
    EXPECT_EQ(stored(note.id), c.expected);
    EXPECT_EQ(session->revision(), 2);
    EXPECT_EQ(session->recoveryConflictCopyId().has_value(), c.copy);
    if (c.copy) {
      EXPECT_EQ(stored(*session->recoveryConflictCopyId()), c.storedMeanwhile);
    }
    EXPECT_EQ(session->apply("t2", 1, edit("one\ntwo!\nthree\nfour", "one\ntwo!!\nthree\nfour")),
              ApplyResult::duplicate(2));
    EXPECT_TRUE(journalEntries(note.id).empty());
  }
}

TEST_F(NoteSessionTest, ASealedJournalReplaysOnlyUnderItsKey) {
  const Note note = make("plans");
  const auto key = std::make_shared<const SymmetricKey>(SymmetricKey::generate());
  {
    auto session = open(note.id, nullptr, key);
    ASSERT_EQ(type(*session, "t1", "plans: secret").kind, ApplyResult::Kind::acked);
    ASSERT_EQ(type(*session, "t2", "plans: secret ones").kind, ApplyResult::Kind::acked);
    session->invalidate();  // as a crash: nothing committed
  }
  const auto files = disk.filesBelow(journalFolder);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(files.at(note.id + ".jsonl").starts_with("QJE1:"));
  EXPECT_TRUE(files.at(note.id + ".base").starts_with("QJB1:"));
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(bytes.find("plans"), std::string::npos) << name << " holds the text in the clear";
  }

  using K = JournalProtectionError::Kind;
  const std::vector<std::pair<std::shared_ptr<const SymmetricKey>, K>> refused = {
      {std::make_shared<const SymmetricKey>(SymmetricKey::generate()), K::authenticationFailed},
      {nullptr, K::keyRequired},
  };
  for (const auto& [wrongKey, kind] : refused) {
    SCOPED_TRACE(static_cast<int>(kind));
    try {
      (void)open(note.id, nullptr, wrongKey);
      ADD_FAILURE() << "opened";
    } catch (const JournalProtectionError& error) {
      EXPECT_EQ(error.kind, kind);
    }
    EXPECT_EQ(disk.filesBelow(journalFolder), files) << "the journal is left untouched";
    EXPECT_EQ(stored(note.id), "plans");
  }

  auto session = open(note.id, nullptr, key);
  EXPECT_EQ(session->text(), "plans: secret ones");
  EXPECT_EQ(stored(note.id), "plans: secret ones");
  EXPECT_EQ(session->apply("t2", 1, edit("plans: secret", "plans: secret ones")), ApplyResult::duplicate(2));
}

TEST_F(NoteSessionTest, AJournalThatCannotBeReadIsSetAsideAndTheStoredTextKept) {
  const Note note = make("stored");
  disk.makeFolders(journalFolder);
  disk.writeNewFile(journalFolder / (note.id + ".jsonl"), "garbage\nmore garbage\n");
  testing::LogCapture log;
  auto session = open(note.id);
  EXPECT_EQ(session->text(), "stored");
  EXPECT_EQ(session->revision(), 0);
  EXPECT_EQ(disk.readFile(journalFolder / (note.id + ".jsonl.unreplayed")), "garbage\nmore garbage\n");
  EXPECT_EQ(log.messages(log::Level::error).back(),
            "note " + note.id + ": journal recovery failed; journal moved aside");
  EXPECT_EQ(type(*session, "t", "stored!"), ApplyResult::acked(1));
}

TEST_F(NoteSessionTest, ListenersHearInOrderExceptTheOriginAndRemovedOnes) {
  const Note note = make("x");
  auto session = open(note.id);
  std::vector<std::string> heard;
  ListenerToken second{};
  const ListenerToken first = session->addTextListener([&](const std::string&, const ChangeSet&) {
    heard.push_back("first");
    session->removeListener(second);
  });
  second = session->addTextListener([&](const std::string&, const ChangeSet&) { heard.push_back("second"); });
  const ListenerToken editor =
      session->addTextListener([&](const std::string&, const ChangeSet&) { heard.push_back("editor"); });
  EXPECT_EQ(first.id, 1);
  EXPECT_EQ(editor.id, 3);
  ASSERT_EQ(session->apply("t", 0, edit("x", "xy"), editor).kind, ApplyResult::Kind::acked);
  EXPECT_EQ(heard, std::vector<std::string>{"first"});
}

TEST_F(NoteSessionTest, AnInvalidatedSessionRefusesEverything) {
  const Note note = make("x");
  auto session = open(note.id);
  bool heard = false;
  session->addTextListener([&](const std::string&, const ChangeSet&) { heard = true; });
  auto pending = session->applyJournaled("t1", 0, edit("x", "xy"));
  ASSERT_EQ(pending.result, ApplyResult::acked(1));
  session->invalidate();
  pending.deliver();
  EXPECT_FALSE(heard);
  EXPECT_EQ(type(*session, "t2", "xyz"), ApplyResult::needsFullText(1));
  EXPECT_THROW(session->flush(), NoteSessionError);
  EXPECT_THROW((void)session->handleExternalChange(), NoteSessionError);
  scheduler->advance(1s);
  EXPECT_EQ(stored(note.id), "x") << "no commit after invalidation";
  EXPECT_EQ(journalEntries(note.id).size(), 1u) << "the journal keeps the text for the next opening";
}

TEST_F(NoteSessionTest, BrowserRecoveryWritesOnlyWhatTheSessionDoesNotHold) {
  const Note note = make("kept");
  auto session = open(note.id);
  const BrowserRecoveryResult same = session->preserveBrowserRecoveryResult("kept", 5);
  EXPECT_FALSE(same.created);
  EXPECT_EQ(same.note.id, note.id);

  std::vector<std::string> copies;
  session->addConflictCopyListener([&](const std::string& id) { copies.push_back(id); });
  const BrowserRecoveryResult other = session->preserveBrowserRecoveryResult("kept\r\nplus unsaved", 5);
  EXPECT_TRUE(other.created);
  EXPECT_EQ(other.note.text, "kept\nplus unsaved");
  EXPECT_EQ(copies, std::vector<std::string>{other.note.id});
  EXPECT_EQ(session->preserveBrowserRecoveryResult("kept\nplus unsaved", 5).note.id, other.note.id);
  EXPECT_THROW((void)session->preserveBrowserRecoveryResult("x", -1), FileOperationError);
}

TEST_F(NoteSessionTest, AFenceTurnsStaleWhenACoveredSessionMoves) {
  const Note a = make("a");
  const Note b = make("b");
  auto first = open(a.id);
  auto second = open(a.id);
  const NoteSessionFence fence = NoteSession::captureSessionFence(journalFolder, {a.id});
  EXPECT_EQ(fence.stamps.size(), 2u);
  auto other = open(b.id);
  EXPECT_EQ(NoteSession::captureSessionFence(journalFolder, {a.id}), fence) << "a note outside the fence";
  ASSERT_EQ(type(*first, "t", "ab").kind, ApplyResult::Kind::acked);
  EXPECT_THROW(NoteSession::invalidateSessions(journalFolder, {a.id}, fence), NoteSessionFenceError);
  EXPECT_FALSE(first->isInvalidated());

  NoteSession::invalidateSessions(journalFolder, {a.id},
                                  NoteSession::captureSessionFence(journalFolder / "." / "", {a.id}));
  EXPECT_TRUE(first->isInvalidated());
  EXPECT_TRUE(second->isInvalidated());
  EXPECT_EQ(NoteSession::liveSessionIDs(journalFolder), std::set<std::string>{b.id});
  other.reset();
  EXPECT_TRUE(NoteSession::liveSessionIDs(journalFolder).empty()) << "a released session is not live";

  const NoteSessionFence empty = NoteSession::captureSessionFence(journalFolder, {b.id});
  auto reopened = open(b.id);
  EXPECT_NE(NoteSession::captureSessionFence(journalFolder, {b.id}), empty);
}

TEST_F(NoteSessionTest, ACommitTurnsAFenceStaleAndLinksReachTheSameRegistryEntries) {
  // Sessions journal into memory, but the registry resolves the directory
  // on the real disk, so a link there names the same folder.
  const std::filesystem::path real = directory_.path() / "RealJournal";
  std::filesystem::create_directories(real);
  std::filesystem::create_directory_symlink(real, directory_.path() / "Linked");
  const Note note = make("x");
  NoteSession::Options options;
  options.scheduler = scheduler;
  options.fileSystem = &disk;
  auto session = NoteSession::open(note.id, sessionStore, real, nullptr, options);
  const std::filesystem::path linked = directory_.path() / "Linked";
  EXPECT_EQ(NoteSession::liveSessionIDs(linked), std::set<std::string>{note.id});

  ASSERT_EQ(type(*session, "t", "xy").kind, ApplyResult::Kind::acked);
  const NoteSessionFence beforeCommit = NoteSession::captureSessionFence(linked, {note.id});
  scheduler->advance(400ms);
  ASSERT_EQ(stored(note.id), "xy");
  EXPECT_THROW(NoteSession::invalidateSessions(linked, {note.id}, beforeCommit), NoteSessionFenceError)
      << "the commit moved the committed store revision";
  EXPECT_FALSE(session->isInvalidated());
  EXPECT_THROW(
      NoteSession::invalidateSessions(linked, {note.id, "other"}, NoteSession::captureSessionFence(linked, {note.id})),
      NoteSessionFenceError)
      << "asked for other notes than the fence holds";
  NoteSession::invalidateSessions(linked, {note.id}, NoteSession::captureSessionFence(linked, {note.id}));
  EXPECT_TRUE(session->isInvalidated());
  EXPECT_TRUE(NoteSession::liveSessionIDs(real).empty());
}

TEST_F(NoteSessionTest, InvalidationGoesOnPastJournalsThatFailToClose) {
  const Note a = make("a");
  const Note b = make("b");
  FaultInjectingFileSystem faulty(disk);
  auto first = open(a.id, &faulty);
  auto second = open(b.id, &faulty);
  faulty.reset();
  faulty.failOn(Op::closeFile, 1, EIO);
  faulty.failOn(Op::closeFile, 2, ENOSPC);
  try {
    NoteSession::invalidateSessions(journalFolder, {a.id, b.id});
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), EIO) << "the first error is the one thrown";
  }
  EXPECT_TRUE(first->isInvalidated());
  EXPECT_TRUE(second->isInvalidated());
  EXPECT_TRUE(NoteSession::liveSessionIDs(journalFolder).empty());
}

// Serves a plain note as if it were locked, as the locked-note access would.
class LockedLookingStore final : public NoteSessionStore {
 public:
  explicit LockedLookingStore(std::shared_ptr<NoteSessionStore> inner) : inner_(std::move(inner)) {}
  std::optional<Note> note(std::string_view id) override {
    auto found = inner_->note(id);
    if (found) found->isLocked = true;
    return found;
  }
  Note updateText(std::string_view id, std::string_view text, std::int64_t expectedRevision, Date now) override {
    return inner_->updateText(id, text, expectedRevision, now);
  }
  Note createConflictCopy(std::string_view of, std::string_view text, Date now) override {
    return inner_->createConflictCopy(of, text, now);
  }
  BrowserRecoveryResult preserveBrowserRecovery(std::string_view noteId, std::string_view text,
                                                std::int64_t baseRevision, Date now) override {
    return inner_->preserveBrowserRecovery(noteId, text, baseRevision, now);
  }

 private:
  std::shared_ptr<NoteSessionStore> inner_;
};

TEST_F(NoteSessionTest, LockedNotesWithUncommittedTextAreListedUntilTheCommit) {
  const Note locked = make("locked");
  const Note plain = make("plain");
  auto plainSession = open(plain.id);
  ASSERT_EQ(type(*plainSession, "p", "plain!").kind, ApplyResult::Kind::acked);
  sessionStore = std::make_shared<LockedLookingStore>(sessionStore);
  try {
    (void)open(locked.id);
    ADD_FAILURE() << "a locked note opened without a journal key";
  } catch (const StoreError& error) {
    EXPECT_EQ(error.kind, StoreError::Kind::noteLocked);
  }
  auto session = open(locked.id, nullptr, std::make_shared<const SymmetricKey>(SymmetricKey::generate()));
  EXPECT_TRUE(NoteSessionRegistry::unsavedLockedNoteIDs(journalFolder).empty());
  ASSERT_EQ(type(*session, "t", "locked!").kind, ApplyResult::Kind::acked);
  EXPECT_EQ(NoteSessionRegistry::unsavedLockedNoteIDs(journalFolder), std::set<std::string>{locked.id});
  scheduler->advance(400ms);
  EXPECT_TRUE(NoteSessionRegistry::unsavedLockedNoteIDs(journalFolder).empty());
}

}  // namespace
}  // namespace ravo
