#pragma once
// An editor environment over a temporary library: sessions opened once per
// note over the library's store and shared, as the application keeps them;
// lock state, freezing and fold state set by the test.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotes/EditorHost/EditorEnvironment.h"
#include "RavoNotesCore/Session/NoteSession.h"
#include "RavoNotesCore/Session/NoteSessionStore.h"
#include "TestSupport/LibraryBuilder.h"

namespace ravo::testing {

// Sessions over the library's store, opened once per note and shared, as the
// application's environment keeps them.
class LibraryEnvironment : public app::EditorEnvironment {
 public:
  LibraryEnvironment(NoteStore store, AppPaths paths, std::shared_ptr<DebounceScheduler> scheduler)
      : notes_(store),
        paths_(std::move(paths)),
        scheduler_(std::move(scheduler)),
        store_(std::make_shared<PlainNoteSessionStore>(std::move(store))) {}
  LibraryEnvironment(LibraryBuilder& library, std::shared_ptr<DebounceScheduler> scheduler)
      : LibraryEnvironment(library.store(), library.paths(), std::move(scheduler)) {}

  std::shared_ptr<NoteSession> session(const std::string& noteId) override {
    if (auto open = existingSession(noteId)) return open;
    NoteSession::Options options;
    options.scheduler = scheduler_;
    auto opened = NoteSession::open(noteId, store_, paths_.journal(), nullptr, options);
    opened->addConflictCopyListener([this](const std::string& copyId) { conflictCopies.push_back(copyId); });
    sessions_[noteId] = opened;
    return opened;
  }
  std::shared_ptr<NoteSession> existingSession(const std::string& noteId) override {
    auto found = sessions_.find(noteId);
    return found == sessions_.end() ? nullptr : found->second;
  }
  bool needsUnlock(const std::string& noteId) override {
    std::optional<Note> stored = note(noteId);
    return stored && stored->isLocked && !unlocked;
  }
  bool notesUnlocked() override { return unlocked; }
  bool isKeyedSession(const NoteSession& session) override { return session.wasOriginallyLocked(); }
  bool editsFrozen() override { return frozen; }
  std::optional<Note> note(const std::string& noteId) override { return notes_.note(noteId); }
  std::vector<FoldEntry> foldState(const std::string& noteId) override { return folds[noteId]; }
  void setFoldState(const std::string& noteId, const std::vector<FoldEntry>& value) override { folds[noteId] = value; }
  void recordOpen(const std::string& noteId) override { opens.push_back(noteId); }
  void conflictCopyCreated(const std::string& noteId) override { conflictCopies.push_back(noteId); }

  bool unlocked = false;
  bool frozen = false;
  std::map<std::string, std::vector<FoldEntry>> folds;
  std::vector<std::string> opens;
  std::vector<std::string> conflictCopies;

 private:
  NoteStore notes_;
  AppPaths paths_;
  std::shared_ptr<DebounceScheduler> scheduler_;
  std::shared_ptr<NoteSessionStore> store_;
  std::map<std::string, std::shared_ptr<NoteSession>> sessions_;
};

}  // namespace ravo::testing
