#pragma once
// The writes of note text that the automation service asks of the library's
// note store, kept behind a narrow interface so the service's write path does
// not depend on how the store is built.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesCore/Database/CaptureSource.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Model/SettingValues.h"
#include "RavoNotesCore/Store/TemplateExpansion.h"
#include "RavoNotesCore/Store/WriteGuard.h"

namespace ravo {

class NoteWriter {
 public:
  virtual ~NoteWriter() = default;

  struct TextUpdate {
    std::string id;
    std::string text;
    std::int64_t expectedRevision = 0;
    std::chrono::system_clock::time_point now;
    bool preservingModifiedDate = false;
  };

  // Writes the text in one write transaction when the stored revision equals
  // the expected one, running `guard` (when given) at both stages inside it.
  // Returns the updated note. Throws StoreError::revisionConflict, AutomationError from
  // the guard, or the store's and the database's errors.
  [[nodiscard]] virtual Note updateText(const TextUpdate& update, const WriteGuard& guard) = 0;

  // Changes the text from what is stored when the write runs: inside one
  // write transaction (with `guard` at both stages around it), `change` gets
  // the stored note and the connection and gives the new text, or none to
  // write nothing. No other writer can come in between, so nothing can
  // conflict. Returns the note as stored afterwards. Throws what `change`
  // throws, note_not_found for a note that is gone, and the store's and the
  // database's errors.
  using TextChange = std::function<std::optional<std::string>(const Note& stored, Database& db)>;
  [[nodiscard]] virtual Note changeText(const std::string& id, const TextChange& change,
                                        std::chrono::system_clock::time_point now, bool preservingModifiedDate,
                                        const WriteGuard& guard) = 0;

  // Inserts a new note with the text, the time and an optional capture
  // source, running `guard` inside the write. Returns the new note.
  [[nodiscard]] virtual Note create(const std::string& text, std::chrono::system_clock::time_point now,
                                    std::optional<CaptureSource> captureSource, const WriteGuard& guard) = 0;

  // A new note from a template: the template text expanded with the
  // context, plus a tag line at `tagPosition` for the extra tags the
  // expansion lacks, dated the context's `now`; `guard` runs inside the
  // write. Returns the new note. Throws as create() does, and usage for an
  // extra tag that is no tag.
  struct TemplateCreation {
    std::string templateText;
    TemplateContext context;
    TagPosition tagPosition = TagPosition::top;
    std::vector<std::string> extraTags;
  };
  [[nodiscard]] virtual Note createFromTemplate(const TemplateCreation& creation, const WriteGuard& guard) = 0;

  // Sets (pinned) or clears the note's pins within the given root tags and,
  // when `global`, its pin in All Notes; existing pins stay. Refusals (a tag
  // that is no root tag) are AutomationErrors.
  virtual void setPins(const std::string& noteId, bool pinned, const std::vector<std::string>& tagPaths, bool global,
                       const WriteGuard& guard) = 0;

  // Rewrites every note using the tag or a tag below it; the ids of the
  // notes whose text changed, or none when the tag does not exist.
  [[nodiscard]] virtual std::optional<std::vector<std::string>> renameTag(const std::string& path,
                                                                          const std::string& newPath,
                                                                          std::chrono::system_clock::time_point now,
                                                                          const WriteGuard& guard) = 0;
  [[nodiscard]] virtual std::optional<std::vector<std::string>> deleteTag(const std::string& path,
                                                                          std::chrono::system_clock::time_point now,
                                                                          const WriteGuard& guard) = 0;

  // Adds (`adding`) or removes the tag paths on one note, in one write with
  // `guard`; a new tag line goes at `position`. Refusals (a locked or missing
  // note) are AutomationErrors.
  struct TagChange {
    std::string noteId;
    std::vector<std::string> paths;
    bool adding = true;
    TagPosition position = TagPosition::top;
    std::chrono::system_clock::time_point now;
    bool preservingModifiedDate = true;
  };
  virtual void changeTags(const TagChange& change, const WriteGuard& guard) = 0;

  // Moves one note to the trash, the archive or back to the notes, in one
  // write with `guard`. A missing note is note_not_found.
  virtual void move(const std::string& noteId, NoteLocation target, std::chrono::system_clock::time_point now,
                    const WriteGuard& guard) = 0;

  // Deletes one note and its rows for good (its files follow when nothing
  // else links them).
  virtual void deletePermanently(const std::string& noteId) = 0;
};

}  // namespace ravo
