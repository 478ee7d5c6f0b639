#pragma once
// An application environment over a temporary library, with a manual main
// loop and fake time, a switchable notes access (once a notes password is
// set; the notes start locked) and helpers to edit through sessions and to run
// the command-line tool against the same library.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "RavoNotes/AppEnvironment/AppEnvironment.h"
#include "RavoNotes/AppEnvironment/SessionEditor.h"
#include "RavoNotesCore/Crypto/CryptoEnvelope.h"
#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Database/Executor.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "RavoNotesCore/Text/ChangeSet.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/ManualDebounceScheduler.h"
#include "TestSupport/TemporaryDirectory.h"

extern char** environ;

namespace ravo::testing {

inline std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class NoLifecycle final : public VaultLifecycleSource {
 public:
  std::unique_ptr<VaultLifecycleObservation> observe(Handler) override {
    return std::make_unique<VaultLifecycleObservation>();
  }
};

// An editor that shows one session and records what it was told.
class RecordingEditor final : public SessionEditor {
 public:
  std::shared_ptr<NoteSession> shownSession() const override { return session; }
  void sessionWasDropped(const std::string& noteId, bool keyed) override {
    dropped.push_back(noteId + (keyed ? " keyed" : ""));
    session.reset();
  }
  void libraryDidChange() override { ++refreshes; }

  std::shared_ptr<NoteSession> session;
  std::vector<std::string> dropped;
  int refreshes = 0;
};

class EnvironmentTest : public ::testing::Test {
 protected:
  EnvironmentTest() {
    std::filesystem::create_directories(root_);
    environment_ = AppEnvironment::create(inputs());
  }

  // Sets a notes password; the notes stay locked until notesUnlocked_.
  void setNotesPassword() {
    const CryptoEnvelope envelope =
        CryptoEnvelope::wrapVaultKey(key_, "pw", CryptoEnvelope::minimumIterations, systemRandom());
    const std::string json = envelope.json();
    environment_->database().pool()->write([&](Database& db) {
      db.execute("INSERT INTO crypto_envelope(id, envelope) VALUES(1, ?)", {Blob(json.begin(), json.end())});
    });
    unlockedAccess_ = std::make_shared<LockedNoteAccess>(environment_->store(), key_, envelope);
  }

  AppEnvironment::Inputs inputs() {
    AppEnvironment::Inputs in{AppPaths(root_)};
    in.mainLoop = mainLoop_;
    in.scheduler = scheduler_;
    in.authenticator = std::make_unique<UnavailableAuthenticator>();
    in.lockLifecycle = &lifecycle_;
    in.idleSeconds = [] { return 0.0; };
    in.isAppActive = [] { return true; };
    in.notifierChannel = "test.environment." + newTimeOrderedID(std::chrono::system_clock::now());
    in.notesAccess = [this] { return notesUnlocked_ ? unlockedAccess_ : nullptr; };
    return in;
  }

  Note make(const std::string& text) {
    return environment_->store().create(text, environment_->database().clock().now());
  }
  Note makeLocked(const std::string& text) {
    Note note = make(text);
    unlockedAccess_->lock(note.id);
    return note;
  }
  [[nodiscard]] std::string storedText(const std::string& noteId) const {
    return environment_->store().note(noteId)->text;
  }

  // Appends `suffix` to the session's text as an editor would; not flushed.
  static void type(NoteSession& session, const std::string& suffix) {
    static int transaction = 0;
    const ChangeSet change({ChangeSet::Section::retain(static_cast<std::int64_t>(session.text().size())),
                            ChangeSet::Section::replace(0, suffix)});
    ASSERT_EQ(session.apply("t" + std::to_string(++transaction), session.revision(), change).kind,
              ApplyResult::Kind::acked);
  }

  // Runs the command-line tool on this library; its exit status.
  int runTool(std::vector<std::string> arguments) const {
    const char* binary = std::getenv("RAVONOTES_TEST_BINARY_DIR");
    if (binary == nullptr) return -1;
    std::string program = (std::filesystem::path(binary) / "RavoNotesAutomation" / "ravonotes").string();
    std::vector<std::string> environment = {"RAVONOTES_DATA_DIR=" + root_.string()};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::string_view(*entry).starts_with("RAVONOTES_DATA_DIR=")) continue;
      environment.emplace_back(*entry);
    }
    std::vector<char*> argv{program.data()};
    for (std::string& word : arguments) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TemporaryDirectory folder_;
  std::filesystem::path root_ = folder_ / "Library";
  std::shared_ptr<ManualExecutor> mainLoop_ = std::make_shared<ManualExecutor>();
  std::shared_ptr<ManualDebounceScheduler> scheduler_ = std::make_shared<ManualDebounceScheduler>();
  NoLifecycle lifecycle_;
  SymmetricKey key_ = SymmetricKey::generate();
  std::shared_ptr<const LockedNoteAccess> unlockedAccess_;
  bool notesUnlocked_ = false;
  LogCapture log_;
  std::shared_ptr<AppEnvironment> environment_;
};

}  // namespace ravo::testing
