#pragma once
// The note writer over the library's NoteStore: each write runs the given
// guard inside the store's own write transaction, and store errors become
// automation errors.
#include <memory>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Service/NoteWriter.h"

namespace ravo {

class NoteStore;
class StoreError;

class StoreNoteWriter : public NoteWriter {
 public:
  explicit StoreNoteWriter(std::shared_ptr<const NoteStore> store);

  [[nodiscard]] const NoteStore& store() const { return *store_; }

  Note updateText(const TextUpdate& update, const WriteGuard& guard) override;
  Note changeText(const std::string& id, const TextChange& change, std::chrono::system_clock::time_point now,
                  bool preservingModifiedDate, const WriteGuard& guard) override;
  Note create(const std::string& text, std::chrono::system_clock::time_point now,
              std::optional<CaptureSource> captureSource, const WriteGuard& guard) override;
  Note createFromTemplate(const TemplateCreation& creation, const WriteGuard& guard) override;

  // The tag line a new note gets for the extra tags its text (carrying its
  // own tags) does not hold yet; empty when there is none.
  [[nodiscard]] static std::string newNoteTagLine(const std::vector<std::string>& carrying,
                                                  const std::vector<std::string>& extraTags);
  // The text with a line of tag tokens added at the top or the bottom.
  [[nodiscard]] static std::string addingTagLine(const std::string& line, const std::string& text, bool atTop);
  void setPins(const std::string& noteId, bool pinned, const std::vector<std::string>& tagPaths, bool global,
               const WriteGuard& guard) override;
  std::optional<std::vector<std::string>> renameTag(const std::string& path, const std::string& newPath,
                                                    std::chrono::system_clock::time_point now,
                                                    const WriteGuard& guard) override;
  std::optional<std::vector<std::string>> deleteTag(const std::string& path, std::chrono::system_clock::time_point now,
                                                    const WriteGuard& guard) override;
  void changeTags(const TagChange& change, const WriteGuard& guard) override;
  void move(const std::string& noteId, NoteLocation target, std::chrono::system_clock::time_point now,
            const WriteGuard& guard) override;
  void deletePermanently(const std::string& noteId) override;

  // The store for one write: this one, or a copy that also runs `guard`.
  [[nodiscard]] NoteStore storeFor(const WriteGuard& guard) const;

 private:
  std::shared_ptr<const NoteStore> store_;
};

// The automation error of a store refusal (a revision conflict reads as busy).
[[nodiscard]] AutomationError fromStoreError(const StoreError& error);

}  // namespace ravo
