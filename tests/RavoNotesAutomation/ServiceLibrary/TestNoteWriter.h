#pragma once
// The note writer of the tests: the store's writer over the in-memory
// library, counting its writes; and a change made behind the service.
#include <atomic>

#include "LibraryFixture.h"
#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Service/NoteWriter.h"
#include "RavoNotesAutomation/Service/StoreNoteWriter.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::testing {

// Changes a note as another writer would: new text, next revision.
inline void changeBehindTheService(LibraryFixture& library, const std::string& id, const std::string& text) {
  const Note current = *library.store.note(id);
  (void)library.store.updateText(id, text, current.revision, current.modifiedAt, true);
}

// The store's own writer over the library, counting the writes it makes.
class TestNoteWriter : public NoteWriter {
 public:
  explicit TestNoteWriter(AppDatabase database)
      : inner_(std::make_shared<const NoteStore>(std::move(database), std::nullopt, AppPaths(folder_.path()))) {}

  Note updateText(const TextUpdate& update, const WriteGuard& guard) override {
    ++calls;
    return inner_.updateText(update, guard);
  }
  // Counts as a call only when it writes.
  Note changeText(const std::string& id, const TextChange& change, std::chrono::system_clock::time_point now,
                  bool preservingModifiedDate, const WriteGuard& guard) override {
    return inner_.changeText(
        id,
        [&](const Note& stored, Database& db) {
          std::optional<std::string> text = change(stored, db);
          if (text) ++calls;
          return text;
        },
        now, preservingModifiedDate, guard);
  }
  Note create(const std::string& text, std::chrono::system_clock::time_point now,
              std::optional<CaptureSource> captureSource, const WriteGuard& guard) override {
    ++calls;
    return inner_.create(text, now, captureSource, guard);
  }
  Note createFromTemplate(const TemplateCreation& creation, const WriteGuard& guard) override {
    ++calls;
    return inner_.createFromTemplate(creation, guard);
  }
  void setPins(const std::string& noteId, bool pinned, const std::vector<std::string>& tagPaths, bool global,
               const WriteGuard& guard) override {
    ++calls;
    inner_.setPins(noteId, pinned, tagPaths, global, guard);
  }
  std::optional<std::vector<std::string>> renameTag(const std::string& path, const std::string& newPath,
                                                    std::chrono::system_clock::time_point now,
                                                    const WriteGuard& guard) override {
    ++calls;
    return inner_.renameTag(path, newPath, now, guard);
  }
  std::optional<std::vector<std::string>> deleteTag(const std::string& path, std::chrono::system_clock::time_point now,
                                                    const WriteGuard& guard) override {
    ++calls;
    return inner_.deleteTag(path, now, guard);
  }
  void changeTags(const TagChange& change, const WriteGuard& guard) override {
    ++calls;
    inner_.changeTags(change, guard);
  }
  void move(const std::string& noteId, NoteLocation target, std::chrono::system_clock::time_point now,
            const WriteGuard& guard) override {
    ++calls;
    inner_.move(noteId, target, now, guard);
  }
  void deletePermanently(const std::string& noteId) override {
    ++calls;
    inner_.deletePermanently(noteId);
  }

  std::atomic<int> calls{0};

 private:
  TemporaryDirectory folder_{"ravo-writer"};
  StoreNoteWriter inner_;
};

}  // namespace ravo::testing
