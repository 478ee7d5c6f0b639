// The editor bridge controller over real note sessions of a temporary
// library, with a scripted page and fake time.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LibraryEditorEnvironment.h"
#include "RavoNotes/EditorHost/EditorBridgeController.h"
#include "RavoNotesCore/Crypto/Digest.h"
#include "TestSupport/LibraryBuilder.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/ManualDebounceScheduler.h"

namespace ravo::app {
namespace {

using ravo::testing::LibraryEnvironment;
using ravo::testing::ManualDebounceScheduler;
using namespace std::chrono_literals;

// A page that keeps every message and answers when the test says so (or at
// once, when `autoAnswer` is set).
class ScriptedPage : public EditorPage {
 public:
  struct Sent {
    HostToEditorMessage message;
    SendCompletion completion;
  };
  void send(const HostToEditorMessage& message, SendCompletion completion) override {
    if (autoAnswer) {
      sentMessages.push_back(message);
      if (completion) completion(std::nullopt);
      return;
    }
    pending.push_back({message, std::move(completion)});
    sentMessages.push_back(message);
  }
  void reload(ReloadCompletion completion) override { reloadWaiters.push_back(std::move(completion)); }
  void load() override { ++loads; }
  void stopLoading() override { ++stops; }

  // Answers every message still waiting (a failure text, or success).
  void answerAll(const std::optional<std::string>& error = std::nullopt) {
    std::vector<Sent> waiting = std::move(pending);
    pending.clear();
    for (Sent& sent : waiting) {
      if (sent.completion) sent.completion(error);
    }
  }
  template <typename T>
  std::vector<T> sent() const {
    std::vector<T> out;
    for (const HostToEditorMessage& message : sentMessages) {
      if (const T* value = std::get_if<T>(&message.payload)) out.push_back(*value);
    }
    return out;
  }

  bool autoAnswer = true;
  std::vector<Sent> pending;
  std::vector<HostToEditorMessage> sentMessages;
  std::vector<ReloadCompletion> reloadWaiters;
  int loads = 0;
  int stops = 0;
};

EditorToHostMessage ready() {
  return EditorToHostMessage{EditorMessage::Ready{EditorBridgeController::bridgeVersion}};
}

// Inserts `text` at the front of a note whose text has UTF-16 length `length`.
ChangeSet insertAtStart(const std::string& text, std::int64_t length) {
  return ChangeSet({ChangeSet::Section::replace(0, text), ChangeSet::Section::retain(length)});
}

class EditorBridgeControllerTest : public ::testing::Test {
 protected:
  std::shared_ptr<EditorBridgeController> makeController(
      std::shared_ptr<ScriptedPage> on = nullptr, std::optional<std::chrono::nanoseconds> checksumInterval = {}) {
    EditorBridgeController::Options options;
    options.checksumInterval = checksumInterval;
    options.scheduler = scheduler;
    options.openExternally = [this](const std::string& url) { opened.push_back(url); };
    options.replaceWebView = [this] { ++replacements; };
    return EditorBridgeController::create(environment, on ? on : page, options);
  }

  std::optional<ChangesReply> type(EditorBridgeController& controller, const std::string& noteId,
                                   const std::string& txId, std::int64_t base, const ChangeSet& change) {
    return controller.dispatch(EditorToHostMessage{EditorMessage::Changes{noteId, txId, base, base + 1, change}});
  }

  ravo::testing::LibraryBuilder library{Date(std::chrono::seconds(1'700'000'000))};
  std::shared_ptr<ManualDebounceScheduler> scheduler = std::make_shared<ManualDebounceScheduler>();
  std::shared_ptr<LibraryEnvironment> environment = std::make_shared<LibraryEnvironment>(library, scheduler);
  std::shared_ptr<ScriptedPage> page = std::make_shared<ScriptedPage>();
  std::vector<std::string> opened;
  int replacements = 0;
};

TEST_F(EditorBridgeControllerTest, AChangeIsJournaledBeforeItsAckAndReachesTheStore) {
  const std::string noteId = library.addNote("# Plan\nbody");
  auto controller = makeController();
  EXPECT_EQ(page->loads, 1);
  controller->showNote(noteId, 3);
  EXPECT_TRUE(page->sent<HostMessage::LoadNote>().empty()) << "nothing goes to a page that is not ready";
  (void)controller->dispatch(ready());
  ASSERT_EQ(page->sent<HostMessage::LoadNote>().size(), 1u);
  const HostMessage::LoadNote load = page->sent<HostMessage::LoadNote>()[0];
  EXPECT_EQ(load.text, "# Plan\nbody");
  EXPECT_EQ(load.selection, (SelectionRange{3, 3}));
  EXPECT_FALSE(load.readOnly);
  EXPECT_FALSE(load.foldState.has_value()) << "no folds go as no list, not an empty one";
  EXPECT_TRUE(controller->status().showsNote());
  EXPECT_EQ(environment->opens, std::vector<std::string>{noteId});

  std::optional<ChangesReply> reply = type(*controller, noteId, "t1", load.revision, insertAtStart("x", 11));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, ChangesReply::acked(load.revision + 1));
  EXPECT_EQ(controller->session()->text(), "x# Plan\nbody");
  // The same transaction again is a duplicate; a stale base asks for the text
  // and reloads the page's document.
  EXPECT_EQ(type(*controller, noteId, "t1", load.revision, insertAtStart("x", 11)),
            ChangesReply::duplicate(load.revision + 1));
  EXPECT_EQ(type(*controller, noteId, "t2", load.revision - 1, insertAtStart("y", 11)),
            ChangesReply::needsFullText(load.revision + 1));
  EXPECT_EQ(page->sent<HostMessage::LoadNote>().size(), 2u);
  EXPECT_EQ(page->sent<HostMessage::LoadNote>().back().text, "x# Plan\nbody");

  controller->detachSession();
  EXPECT_EQ(library.store().note(noteId)->text, "x# Plan\nbody") << "detaching flushes the session";
  EXPECT_EQ(page->sent<HostMessage::LoadNote>().back().noteId, "") << "the page is blanked";
  EXPECT_FALSE(controller->status().showsNote());
}

TEST_F(EditorBridgeControllerTest, ChangesThatCannotBeAppliedAreRefusedAndTheShownNoteReloaded) {
  const std::string shown = library.addNote("shown");
  const std::string trashed = library.addNote("trashed");
  library.store().trash({trashed}, library.lastDate());
  auto controller = makeController();
  (void)controller->dispatch(ready());

  SCOPED_TRACE("a note no window has open");
  EXPECT_EQ(type(*controller, "nobody", "t", 0, insertAtStart("x", 0)), ChangesReply::needsFullText(0));

  controller->showNote(trashed);
  EXPECT_FALSE(controller->status().isEditable());
  const std::int64_t revision = controller->session()->revision();
  std::size_t loads = page->sent<HostMessage::LoadNote>().size();
  EXPECT_EQ(type(*controller, trashed, "t", revision, insertAtStart("x", 7)), ChangesReply::needsFullText(revision));
  EXPECT_EQ(page->sent<HostMessage::LoadNote>().size(), loads + 1) << "a read-only note's page is reloaded";
  EXPECT_EQ(controller->session()->text(), "trashed");

  controller->showNote(shown);
  const std::int64_t base = controller->session()->revision();
  SCOPED_TRACE("while edits are frozen");
  environment->frozen = true;
  EXPECT_EQ(type(*controller, shown, "f", base, insertAtStart("x", 5)), ChangesReply::needsFullText(base));
  environment->frozen = false;

  SCOPED_TRACE("while a load is on its way: refused without a second reload");
  page->autoAnswer = false;
  controller->reloadNote("test");
  loads = page->sent<HostMessage::LoadNote>().size();
  EXPECT_EQ(type(*controller, shown, "l", base, insertAtStart("x", 5)), ChangesReply::needsFullText(base));
  EXPECT_EQ(page->sent<HostMessage::LoadNote>().size(), loads);
  page->answerAll();
  EXPECT_FALSE(controller->hasPendingDeliveries(shown));

  SCOPED_TRACE("while an external change is on its way: refused and reloaded");
  auto other = makeController(std::make_shared<ScriptedPage>());
  (void)other->dispatch(ready());
  other->showNote(shown);
  ASSERT_EQ(type(*other, shown, "o", base, insertAtStart("o", 5)), ChangesReply::acked(base + 1));
  ASSERT_TRUE(controller->hasPendingDeliveries(shown));
  EXPECT_EQ(type(*controller, shown, "r", base, insertAtStart("x", 5)), ChangesReply::needsFullText(base + 1));
  EXPECT_EQ(page->sent<HostMessage::LoadNote>().size(), loads + 1);
  page->answerAll();
}

TEST_F(EditorBridgeControllerTest, TwoEditorsOnOneNoteStayEqual) {
  const std::string noteId = library.addNote("shared 😀 text");
  auto secondPage = std::make_shared<ScriptedPage>();
  auto first = makeController();
  auto second = makeController(secondPage);
  for (auto* controller : {first.get(), second.get()}) {
    (void)controller->dispatch(ready());
    controller->showNote(noteId);
  }
  std::string secondText = secondPage->sent<HostMessage::LoadNote>().back().text;
  std::int64_t revision = first->session()->revision();
  const std::vector<ChangeSet> edits = {
      insertAtStart("a", 14),
      ChangeSet({ChangeSet::Section::retain(8), ChangeSet::Section::replace(2, "🎉"), ChangeSet::Section::retain(5)}),
      ChangeSet({ChangeSet::Section::retain(15), ChangeSet::Section::replace(0, "\nend")}),
  };
  for (std::size_t i = 0; i < edits.size(); ++i) {
    ASSERT_EQ(type(*first, noteId, "e" + std::to_string(i), revision, edits[i]), ChangesReply::acked(revision + 1));
    ++revision;
  }
  ASSERT_EQ(secondPage->sent<HostMessage::ApplyExternalChange>().size(), edits.size());
  for (const auto& change : secondPage->sent<HostMessage::ApplyExternalChange>()) {
    secondText = change.changeSet.apply(secondText);
  }
  EXPECT_EQ(secondText, first->session()->text());
  EXPECT_TRUE(page->sent<HostMessage::ApplyExternalChange>().empty()) << "an editor is not told its own changes";
  EXPECT_EQ(second->status().textRevision(), 1 + static_cast<std::int64_t>(edits.size()));
}

TEST_F(EditorBridgeControllerTest, RecoveryTextOfAClearedNoteStillReachesItsSession) {
  const std::string left = library.addNote("left");
  const std::string next = library.addNote("next");
  auto controller = makeController();
  (void)controller->dispatch(ready());
  page->autoAnswer = false;
  controller->showNote(left);
  const std::int64_t base = controller->session()->revision();
  controller->showNote(next);
  // The page could not deliver its last edits of the note it left.
  std::optional<ChangesReply> reply =
      controller->dispatch(EditorToHostMessage{EditorMessage::RecoveryText{left, base, "left, with more"}});
  EXPECT_EQ(reply, ChangesReply::acked(base));
  EXPECT_FALSE(controller->status().recoveryError().has_value());
  const std::string kept = library.store().note(left)->text;
  const bool inCopy = !environment->conflictCopies.empty() &&
                      library.store().note(environment->conflictCopies[0])->text == "left, with more";
  EXPECT_TRUE(kept == "left, with more" || inCopy) << kept;
  page->answerAll();

  SCOPED_TRACE("text for a note nobody holds is reported, not lost silently");
  EXPECT_EQ(controller->dispatch(EditorToHostMessage{EditorMessage::RecoveryText{"gone", 3, "words"}}),
            ChangesReply::needsFullText(0));
  EXPECT_EQ(controller->status().recoveryError(), std::string(EditorBridgeController::recoveryLostText));
  SCOPED_TRACE("a page refusing to reload pauses editing without a reload");
  const std::size_t loads = page->sent<HostMessage::LoadNote>().size();
  (void)controller->dispatch(EditorToHostMessage{EditorMessage::Error{"Reload blocked: unsaved", std::nullopt}});
  EXPECT_EQ(controller->status().recoveryError(), std::string(EditorBridgeController::editingPausedText));
  EXPECT_EQ(page->sent<HostMessage::LoadNote>().size(), loads);
}

TEST_F(EditorBridgeControllerTest, ALockedNotesClearIsConfirmedOrThePageIsResetAndIfNeedBeReplaced) {
  const std::string noteId = library.addNote("secret");
  struct Case {
    const char* name;
    bool confirms;       // the page answers the blank document in time
    bool reloadCommits;  // the reset page's reload commits
    bool replaced;
  };
  const Case cases[] = {
      {"confirmed", true, false, false},
      {"reset, reload commits", false, true, false},
      {"reset, reload never commits", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page = std::make_shared<ScriptedPage>();
    replacements = 0;
    auto controller = makeController();
    (void)controller->dispatch(ready());
    controller->showNote(noteId);
    page->autoAnswer = false;
    int resumed = 0;
    controller->clearDocument(controller->session(), true);
    controller->clearDocument(environment->session(noteId), true);
    EXPECT_EQ(controller->pendingClears(), 2);
    controller->waitUntilCleared([&] { ++resumed; });
    EXPECT_EQ(page->sent<HostMessage::LoadNote>().back().text, "");
    if (c.confirms) {
      page->answerAll();
    } else {
      scheduler->advance(2s);
      EXPECT_FALSE(controller->isEditorReady());
      EXPECT_EQ(controller->failClosedResets(), 2);
      EXPECT_GE(page->stops, 1);
      ASSERT_FALSE(page->reloadWaiters.empty());
      if (c.reloadCommits) {
        for (auto& waiter : page->reloadWaiters) waiter(true);
      } else {
        scheduler->advance(2s);
      }
    }
    EXPECT_EQ(resumed, 1) << "the waiter resumes once both clears have settled";
    EXPECT_EQ(controller->pendingClears(), 0);
    EXPECT_EQ(replacements > 0, c.replaced);
    scheduler->advance(10s);
    EXPECT_EQ(resumed, 1);
  }
}

TEST_F(EditorBridgeControllerTest, AnEditorReleasedWithClearsPendingResumesEveryWaiter) {
  const std::string noteId = library.addNote("secret");
  int resumed = 0;
  {
    auto controller = makeController();
    (void)controller->dispatch(ready());
    controller->showNote(noteId);
    page->autoAnswer = false;
    controller->clearDocument(controller->session(), true);
    controller->waitUntilCleared([&] { ++resumed; });
    controller->waitUntilCleared([&] { ++resumed; });
    EXPECT_EQ(resumed, 0);
  }
  EXPECT_EQ(resumed, 2);
  page->answerAll();
  scheduler->advance(10s);
  EXPECT_EQ(resumed, 2);
}

TEST_F(EditorBridgeControllerTest, ReloadsStopAfterFiveWithoutAnAckUntilAChangeIsAcked) {
  const std::string noteId = library.addNote("text");
  ravo::testing::LogCapture log;
  auto controller = makeController();
  (void)controller->dispatch(ready());
  controller->showNote(noteId);
  const std::size_t before = page->sent<HostMessage::LoadNote>().size();
  for (int i = 0; i < 6; ++i) controller->reloadNote("editor error");
  EXPECT_EQ(page->sent<HostMessage::LoadNote>().size(), before + 5);
  EXPECT_FALSE(log.messages(log::Level::fault).empty());
  const std::int64_t base = controller->session()->revision();
  ASSERT_EQ(type(*controller, noteId, "ok", base, insertAtStart("x", 4)), ChangesReply::acked(base + 1));
  controller->reloadNote("editor error");
  EXPECT_EQ(page->sent<HostMessage::LoadNote>().size(), before + 6);
}

TEST_F(EditorBridgeControllerTest, OnlyTheEditorPageLoadsAndOnlyActivatedWebLinksOpenOutside) {
  auto controller = makeController();
  struct Case {
    std::string url;
    bool linkActivated;
    bool allowed;
    bool opensOutside;
  };
  const Case cases[] = {
      {"quendrel-asset://editor/index.html", false, true, false},
      {"QUENDREL-ASSET://EDITOR/other/path?x#y", false, true, false},
      {"quendrel-asset://attachment/n/a.html", true, false, false},
      {"https://example.com/page", true, false, true},
      {"HTTP://example.com", true, false, true},
      {"https://example.com/script-started", false, false, false},
      {"mailto:someone@example.com", true, false, false},
      {"file:///etc/passwd", true, false, false},
      {"javascript:alert(1)", true, false, false},
      {"", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    opened.clear();
    EXPECT_EQ(controller->allowsNavigation(c.url, c.linkActivated), c.allowed);
    EXPECT_EQ(opened, c.opensOutside ? std::vector<std::string>{c.url} : std::vector<std::string>{});
  }
}

TEST_F(EditorBridgeControllerTest, AWebProcessThatKeepsDyingIsReloadedOnlyTwiceAMinute) {
  const std::string noteId = library.addNote("text");
  auto controller = makeController();
  (void)controller->dispatch(ready());
  controller->showNote(noteId);
  std::vector<std::string> answers;
  controller->requestChecksum([&](const auto& id, const auto& sha) { answers.push_back(sha.value_or("none")); });

  const int loadsAtStart = page->loads;
  controller->handleContentProcessTermination();
  EXPECT_EQ(answers, std::vector<std::string>{"none"}) << "a waiting checksum is answered with nothing";
  EXPECT_FALSE(controller->isEditorReady());
  EXPECT_FALSE(controller->status().showsNote());
  (void)controller->dispatch(ready());
  scheduler->advance(20s);
  controller->handleContentProcessTermination();
  EXPECT_EQ(page->loads, loadsAtStart + 2);
  (void)controller->dispatch(ready());
  scheduler->advance(20s);
  controller->handleContentProcessTermination();
  EXPECT_EQ(page->loads, loadsAtStart + 2) << "the third death within a minute is not reloaded";
  EXPECT_EQ(controller->status().recoveryError(), std::string(EditorBridgeController::pageKeepsDyingText));

  controller->retryAfterRecoveryError();
  EXPECT_EQ(page->loads, loadsAtStart + 3);
  EXPECT_FALSE(controller->status().recoveryError().has_value());
  (void)controller->dispatch(ready());
  EXPECT_TRUE(controller->status().showsNote()) << "the note comes back with the page";

  SCOPED_TRACE("deaths further apart, or with an acked change between, keep reloading");
  for (int i = 0; i < 4; ++i) {
    scheduler->advance(61s);
    controller->handleContentProcessTermination();
    (void)controller->dispatch(ready());
  }
  EXPECT_EQ(page->loads, loadsAtStart + 7);
  for (int i = 0; i < 3; ++i) {
    const std::int64_t base = controller->session()->revision();
    ASSERT_EQ(type(*controller, noteId, "d" + std::to_string(i), base, insertAtStart("x", 4 + i)),
              ChangesReply::acked(base + 1));
    controller->handleContentProcessTermination();
    (void)controller->dispatch(ready());
  }
  EXPECT_EQ(page->loads, loadsAtStart + 10);
  EXPECT_FALSE(controller->status().recoveryError().has_value());
}

TEST_F(EditorBridgeControllerTest, PageCommandsWaitForTheReadyPageAndReadOnlyNotesTakeOnlyHarmlessOnes) {
  const std::string noteId = library.addNote("# A\ntext");
  const std::string archived = library.addNote("# B\nold", {.location = NoteLocation::archive});
  auto controller = makeController();
  controller->showNote(noteId);
  controller->scrollToHeading(3);
  controller->scrollToHeading(0);
  controller->selectRange(1, 2);
  controller->focus();
  EXPECT_TRUE(page->sentMessages.empty());
  (void)controller->dispatch(ready());
  EXPECT_EQ(page->sent<HostMessage::ScrollToHeading>().size(), 1u) << "only the last scroll is kept";
  EXPECT_EQ(page->sent<HostMessage::ScrollToHeading>()[0].index, 0);
  EXPECT_EQ(page->sent<HostMessage::SelectRange>().size(), 1u);
  EXPECT_EQ(page->sent<HostMessage::Focus>().size(), 1u);

  controller->showNote(archived);
  controller->perform(EditorCommandName::bold);
  controller->perform(EditorCommandName::foldAll);
  controller->perform(EditorCommandName::copyTable);
  std::vector<EditorCommandName> sent;
  for (const auto& command : page->sent<HostMessage::ApplyCommand>()) sent.push_back(command.name);
  EXPECT_EQ(sent, (std::vector<EditorCommandName>{EditorCommandName::foldAll, EditorCommandName::copyTable}));

  auto [reply, error] = controller->handleBridgeMessage(nlohmann::json{{"type", "noSuchMessage"}});
  EXPECT_FALSE(reply.has_value());
  EXPECT_EQ(error, std::string("invalid bridge message"));
}

EditorToHostMessage checksum(const std::string& requestId, const std::string& noteId, const std::string& text) {
  return EditorToHostMessage{EditorMessage::Checksum{requestId, noteId, crypto::sha256Hex(text)}};
}

TEST_F(EditorBridgeControllerTest, APeriodicChecksumReloadsOnlyAPageThatReallyDiffers) {
  const std::string noteId = library.addNote("text");
  auto controller = makeController(nullptr, 5s);
  (void)controller->dispatch(ready());
  controller->showNote(noteId);
  scheduler->advance(11s);
  EXPECT_TRUE(page->sent<HostMessage::RequestChecksum>().empty()) << "nothing changed, nothing to ask";

  struct Case {
    const char* name;
    std::string pageText;  // what the page reports
    bool typeAgain;        // the session moves on before the answer
    bool reloads;
  };
  const Case cases[] = {
      {"same text", "", false, false},
      {"different text", "something else", false, true},
      {"answer after another edit", "something else", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t base = controller->session()->revision();
    const std::int64_t length = static_cast<std::int64_t>(controller->session()->text().size());
    ASSERT_EQ(type(*controller, noteId, std::string("k") + c.name, base, insertAtStart("k", length)),
              ChangesReply::acked(base + 1));
    const std::size_t asked = page->sent<HostMessage::RequestChecksum>().size();
    scheduler->advance(10s);
    ASSERT_EQ(page->sent<HostMessage::RequestChecksum>().size(), asked + 1) << "one question per change";
    const std::string requestId = page->sent<HostMessage::RequestChecksum>().back().requestId;
    if (c.typeAgain) {
      base = controller->session()->revision();
      ASSERT_EQ(type(*controller, noteId, std::string("again") + c.name, base, insertAtStart("a", length + 1)),
                ChangesReply::acked(base + 1));
    }
    const std::size_t loads = page->sent<HostMessage::LoadNote>().size();
    const std::string reported = c.pageText.empty() ? controller->session()->text() : c.pageText;
    (void)controller->dispatch(checksum(requestId, noteId, reported));
    EXPECT_EQ(page->sent<HostMessage::LoadNote>().size(), loads + (c.reloads ? 1 : 0));
  }
}

TEST_F(EditorBridgeControllerTest, InSyncAndFreezeQuestionsAreAnsweredOnceAndInTime) {
  const std::string noteId = library.addNote("text");
  auto controller = makeController();
  std::vector<bool> inSync;
  controller->confirmInSync([&](bool answer) { inSync.push_back(answer); });
  EXPECT_EQ(inSync, std::vector<bool>{true}) << "no note shown";
  (void)controller->dispatch(ready());
  controller->showNote(noteId);

  controller->confirmInSync([&](bool answer) { inSync.push_back(answer); });
  (void)controller->dispatch(checksum(page->sent<HostMessage::RequestChecksum>().back().requestId, noteId, "text"));
  controller->confirmInSync([&](bool answer) { inSync.push_back(answer); });
  (void)controller->dispatch(checksum(page->sent<HostMessage::RequestChecksum>().back().requestId, noteId, "txet"));
  controller->confirmInSync([&](bool answer) { inSync.push_back(answer); });
  scheduler->advance(2s);
  const std::string late = page->sent<HostMessage::RequestChecksum>().back().requestId;
  (void)controller->dispatch(checksum(late, noteId, "text"));
  EXPECT_EQ(inSync, (std::vector<bool>{true, true, false, false})) << "a silent page is out of sync after 2 s";

  std::vector<std::optional<FrozenForClose>> frozen;
  auto ask = [&] { controller->freezeForClose(noteId, [&](auto answer) { frozen.push_back(answer); }); };
  auto reply = [&](bool ok, const std::string& about) {
    const std::string requestId = page->sent<HostMessage::FreezeForClose>().back().requestId;
    (void)controller->dispatch(EditorToHostMessage{
        FrozenForClose{requestId, about, ok, true, crypto::sha256Hex("text"), std::string("tx"), std::nullopt}});
  };
  ask();
  reply(true, noteId);
  ASSERT_EQ(frozen.size(), 1u);
  ASSERT_TRUE(frozen[0].has_value());
  EXPECT_EQ(frozen[0]->sha256, crypto::sha256Hex("text"));
  ask();
  reply(false, noteId);
  ask();
  reply(true, "another note");
  ask();
  ask();  // answers the one before with nothing
  scheduler->advance(3s);
  controller->freezeForClose("not shown", [&](auto answer) { frozen.push_back(answer); });
  ASSERT_EQ(frozen.size(), 6u);
  for (std::size_t i = 1; i < frozen.size(); ++i) EXPECT_FALSE(frozen[i].has_value()) << i;
}

TEST_F(EditorBridgeControllerTest, GoToHeadingListsTheHostsOwnHeadingsAndScrollsToTheChosenOne) {
  const std::string noteId = library.addNote("Title\n# Plans\ntext\n## Café **bold**\n> # quoted\n### Later");
  auto controller = makeController();
  EXPECT_TRUE(controller->headingEntries().empty()) << "no note shown";
  (void)controller->dispatch(ready());
  controller->showNote(noteId);
  std::vector<std::string> labels;
  for (const auto& entry : controller->headingEntries()) labels.push_back(entry.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"H1 Plans", "H2 Café bold", "H3 Later"}));
  struct Case {
    std::string filter;
    std::vector<std::int64_t> indexes;
  };
  for (const Case& c : {Case{"", {0, 1, 2}}, Case{"  café ", {1}}, Case{"H3", {2}}, Case{"none", {}}}) {
    SCOPED_TRACE(c.filter);
    std::vector<std::int64_t> indexes;
    for (const MenuItem& entry : controller->headingsMenu(c.filter).items) {
      indexes.push_back(std::get<std::int64_t>(entry.args.at("index").value));
    }
    EXPECT_EQ(indexes, c.indexes);
  }
}

TEST_F(EditorBridgeControllerTest, OnlyTheSettingsThePageDoesNotHaveAreSent) {
  ravo::testing::LogCapture log;
  auto controller = makeController();
  EditorSettings settings = EditorBridgeController::defaultPageSettings();
  controller->setEditorSettings(settings);
  (void)controller->dispatch(ready());
  EXPECT_TRUE(page->sent<HostMessage::SetSettings>().empty()) << "the page already has the defaults";

  auto sentAfter = [&](const std::function<void(EditorSettings&)>& change) -> std::optional<EditorSettings> {
    const std::size_t before = page->sent<HostMessage::SetSettings>().size();
    change(settings);
    controller->setEditorSettings(settings);
    if (page->sent<HostMessage::SetSettings>().size() == before) return std::nullopt;
    return page->sent<HostMessage::SetSettings>().back().settings;
  };
  EditorSettings expected;
  expected.hideMarkdown = false;
  EXPECT_EQ(sentAfter([](EditorSettings& s) { s.hideMarkdown = false; }), expected);
  EXPECT_EQ(sentAfter([](EditorSettings& s) { s.hideMarkdown = false; }), std::nullopt) << "nothing new";
  expected = {};
  expected.theme = TokenMap{{"--qd-color-text", "#112233"}};
  EXPECT_EQ(sentAfter([](EditorSettings& s) { s.theme = TokenMap{{"--qd-color-text", "#112233"}}; }), expected);
  expected = {};
  expected.theme = TokenMap{};
  EXPECT_EQ(sentAfter([](EditorSettings& s) { s.theme.reset(); }), expected) << "an unset theme clears the page's";
  expected = {};
  expected.appearance = EditorAppearance::dark;
  expected.reduceMotion = true;
  EXPECT_EQ(sentAfter([](EditorSettings& s) {
              s.appearance = EditorAppearance::dark;
              s.reduceMotion = true;
            }),
            expected);
  std::optional<EditorSettings> fonts = sentAfter([](EditorSettings& s) {
    s.typography = EditorTypography{};
    s.typography->fontSize = 18;
    s.typography->fontText = "Bad; font";
  });
  ASSERT_TRUE(fonts && fonts->typography);
  EXPECT_EQ(fonts->typography->fontSize, 18);
  EXPECT_FALSE(fonts->typography->fontText.has_value()) << "an invalid family is dropped";
  EXPECT_FALSE(log.messages(log::Level::error).empty());
}

// ---- Block menus ----

const MenuItem* find(const std::vector<MenuItem>& items, const std::string& title) {
  for (const MenuItem& entry : items) {
    if (entry.title == title) return &entry;
    if (const MenuItem* inner = find(entry.submenu, title)) return inner;
  }
  return nullptr;
}

class BlockMenusTest : public EditorBridgeControllerTest {
 protected:
  // Shows `text` in a ready editor and opens the heading menu of `line`.
  std::optional<Menu> headingMenu(const std::string& text, std::int64_t line, std::int64_t level, bool folded = false,
                                  NoteLocation location = NoteLocation::notes) {
    const std::string noteId = library.addNote(text, {.location = location});
    if (location == NoteLocation::trash) library.store().trash({noteId}, library.lastDate());
    controller = makeController();
    controller->blockMenus().popUp = [this](const Menu& menu) { shown = menu; };
    controller->blockMenus().copyText = [this](const std::string& text) { copied.push_back(text); };
    (void)controller->dispatch(ready());
    controller->showNote(noteId);
    shown.reset();
    (void)controller->dispatch(
        EditorToHostMessage{HeadingMenuRequest{noteId, "m1", line, level, folded, CaretRect{1, 2, 3, 4}}});
    return shown;
  }

  std::shared_ptr<EditorBridgeController> controller;
  std::optional<Menu> shown;
  std::vector<std::string> copied;
};

TEST_F(BlockMenusTest, HeadingMenusFoldOnlyWhatHasContentAndLinkOnlyWhatCanBeLinked) {
  struct Case {
    std::string text;
    std::int64_t line;
    bool folded;
    NoteLocation location;
    std::string foldTitle;
    bool foldEnabled;
    std::string link;  // empty: no link
    std::string toolTip;
  };
  const std::string trashReason = "This heading can't be linked: the note is in the Trash";
  const Case cases[] = {
      {"Plan\n## A\n## B\nx", 2, false, NoteLocation::notes, "Fold", false, "[[Plan/A]]", ""},
      {"Plan\n## A\n\n   \n", 2, false, NoteLocation::notes, "Fold", false, "[[Plan/A]]", ""},
      {"Plan\n## A\n## B", 2, true, NoteLocation::notes, "Unfold", true, "[[Plan/A]]", ""},
      {"Plan\n## A\n### Inner\ntext\n## C", 2, false, NoteLocation::notes, "Fold", true, "[[Plan/A]]", ""},
      {"a/b\n## Intro\nx", 2, false, NoteLocation::notes, "Fold", true, "[[a\\/b/Intro]]", ""},
      {"T\n## Same\nx\n## Same\ny", 4, false, NoteLocation::notes, "Fold", true, "",
       "This heading can't be linked: its text appears earlier in the note"},
      {"T\n## Same\nx\n## Same\ny", 2, false, NoteLocation::notes, "Fold", true, "[[T/Same]]", ""},
      {"T\n## Odd | bar\nx", 2, false, NoteLocation::notes, "Fold", true, "",
       "This heading can't be linked: the note title or heading contains [ ] or |, or the title repeats a space"},
      {"T\n## Gone\nx", 2, false, NoteLocation::trash, "Fold", true, "", trashReason},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Menu> menu = headingMenu(c.text, c.line, 2, c.folded, c.location);
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(menu->rect, (CaretRect{1, 2, 3, 4}));
    ASSERT_EQ(menu->items[0].title, c.foldTitle);
    EXPECT_EQ(menu->items[0].enabled, c.foldEnabled);
    const MenuItem* link = find(menu->items, "Copy Link to Here");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->copiesLink.value_or(""), c.link);
    EXPECT_EQ(link->enabled, !c.link.empty());
    EXPECT_EQ(link->toolTip.value_or(""), c.toolTip);
    const MenuItem* level2 = find(menu->items, "Heading 2");
    ASSERT_NE(level2, nullptr);
    EXPECT_TRUE(level2->checked);
    EXPECT_FALSE(find(menu->items, "Heading 3")->checked);
  }
  EXPECT_EQ(BlockMenus::headingLink("", "H", {}).reason, "the note has no title");
  EXPECT_EQ(BlockMenus::headingLink("Two  spaces", "H", {}).link, std::nullopt);

  SCOPED_TRACE("choosing sends the command for the block, or copies the link");
  std::optional<Menu> menu = headingMenu("Plan\n## A\ntext", 2, 2);
  controller->blockMenus().choose(*find(menu->items, "Heading 3"));
  controller->blockMenus().choose(*find(menu->items, "Copy Link to Here"));
  ASSERT_FALSE(page->sent<HostMessage::ApplyCommand>().empty());
  const HostMessage::ApplyCommand sent = page->sent<HostMessage::ApplyCommand>().back();
  EXPECT_EQ(sent.name, EditorCommandName::heading);
  EXPECT_EQ(sent.args->at("level"), CommandArgument{std::int64_t{3}});
  EXPECT_EQ(sent.args->at("menuId"), CommandArgument{std::string("m1")});
  EXPECT_EQ(copied, std::vector<std::string>{"[[Plan/A]]"});

  SCOPED_TRACE("read-only: levels off, folding as before");
  menu = headingMenu("Plan\n## A\ntext", 2, 2, false, NoteLocation::archive);
  EXPECT_FALSE(find(menu->items, "Heading")->enabled);
  EXPECT_FALSE(find(menu->items, "Heading 1")->enabled);
  EXPECT_TRUE(menu->items[0].enabled);

  SCOPED_TRACE("requests for no heading or another note are dropped");
  EXPECT_FALSE(headingMenu("Plan\n## A\ntext", 3, 2).has_value());
  EXPECT_FALSE(headingMenu("Plan\n## A\ntext", 2, 3).has_value());
  (void)controller->dispatch(EditorToHostMessage{HeadingMenuRequest{"other", "m", 2, 2, false, CaretRect{}}});
  EXPECT_FALSE(shown.has_value());
}

TEST_F(BlockMenusTest, TableMenusEnableOnlyMovesThatStayInsideTheTable) {
  const std::string noteId = library.addNote("| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |");
  const std::string archived = library.addNote("| a |\n|---|", {.location = NoteLocation::archive});
  controller = makeController();
  controller->blockMenus().popUp = [this](const Menu& menu) { shown = menu; };
  (void)controller->dispatch(ready());
  struct Case {
    std::int64_t row, column;
    std::optional<TableAlignment> alignment;
    std::vector<std::string> enabled;
    std::vector<std::string> disabled;
  };
  const Case cases[] = {
      {0,
       0,
       std::nullopt,
       {"Add Row", "Move Column Right"},
       {"Add Row Above", "Move Row Up", "Move Row Down", "Move Column Left"}},
      {1,
       1,
       TableAlignment::center,
       {"Add Row Above", "Move Row Down", "Move Column Left"},
       {"Move Row Up", "Move Column Right"}},
      {2, 0, TableAlignment::left, {"Move Row Up"}, {"Move Row Down"}},
  };
  controller->showNote(noteId);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    shown.reset();
    (void)controller->dispatch(
        EditorToHostMessage{TableMenuRequest{noteId, "t", c.row, c.column, 3, 2, c.alignment, CaretRect{}}});
    ASSERT_TRUE(shown.has_value());
    for (const std::string& title : c.enabled) EXPECT_TRUE(find(shown->items, title)->enabled) << title;
    for (const std::string& title : c.disabled) EXPECT_FALSE(find(shown->items, title)->enabled) << title;
    for (const char* align : {"Left", "Center", "Right"}) {
      const bool expected = c.alignment && ((*c.alignment == TableAlignment::left && std::string(align) == "Left") ||
                                            (*c.alignment == TableAlignment::center && std::string(align) == "Center"));
      EXPECT_EQ(find(shown->items, align)->checked, expected) << align;
    }
  }
  controller->blockMenus().choose(*find(shown->items, "Move Row Up"));
  const HostMessage::ApplyCommand moved = page->sent<HostMessage::ApplyCommand>().back();
  EXPECT_EQ(moved.name, EditorCommandName::tableMoveRow);
  EXPECT_EQ(moved.args->at("direction"), CommandArgument{std::string("up")});

  SCOPED_TRACE("a read-only table still copies");
  controller->showNote(archived);
  (void)controller->dispatch(
      EditorToHostMessage{TableMenuRequest{archived, "t", 1, 0, 2, 1, std::nullopt, CaretRect{}}});
  for (const char* title : {"Add Row", "Delete Column", "Align Column", "Left"}) {
    EXPECT_FALSE(find(shown->items, title)->enabled) << title;
  }
  for (const char* title : {"Copy Table As", "CSV", "Markdown"}) EXPECT_TRUE(find(shown->items, title)->enabled);
  const std::size_t before = page->sent<HostMessage::ApplyCommand>().size();
  controller->blockMenus().choose(*find(shown->items, "HTML"));
  ASSERT_EQ(page->sent<HostMessage::ApplyCommand>().size(), before + 1);
  EXPECT_EQ(page->sent<HostMessage::ApplyCommand>().back().args->at("format"), CommandArgument{std::string("html")});
}

TEST_F(BlockMenusTest, CalloutMenusCheckTheTypeAndCopyLinkFollowsTheCaret) {
  const std::string noteId = library.addNote("Plan\n## Steps\nbody\n> [!tip] x");
  controller = makeController();
  controller->blockMenus().popUp = [this](const Menu& menu) { shown = menu; };
  controller->blockMenus().copyText = [this](const std::string& text) { copied.push_back(text); };
  int beeps = 0;
  controller->blockMenus().beep = [&] { ++beeps; };
  (void)controller->dispatch(ready());
  controller->showNote(noteId);
  (void)controller->dispatch(EditorToHostMessage{CalloutMenuRequest{noteId, "c", CalloutType::warning, CaretRect{}}});
  ASSERT_TRUE(shown.has_value());
  ASSERT_EQ(shown->items.size(), 5u);
  for (const MenuItem& entry : shown->items) EXPECT_EQ(entry.checked, entry.title == "Warning") << entry.title;
  controller->blockMenus().choose(shown->items[1]);
  EXPECT_EQ(page->sent<HostMessage::ApplyCommand>().back().args->at("type"), CommandArgument{std::string("tip")});

  controller->blockMenus().copyLinkToCurrentHeading();
  EXPECT_EQ(beeps, 1) << "no selection reported";
  (void)controller->dispatch(EditorToHostMessage{EditorMessage::SelectionChanged{noteId, 8, 8}});
  controller->blockMenus().copyLinkToCurrentHeading();
  (void)controller->dispatch(EditorToHostMessage{EditorMessage::SelectionChanged{noteId, 16, 16}});
  controller->blockMenus().copyLinkToCurrentHeading();
  EXPECT_EQ(copied, std::vector<std::string>{"[[Plan/Steps]]"});
  EXPECT_EQ(beeps, 2) << "the caret on a body line";
}

}  // namespace
}  // namespace ravo::app
