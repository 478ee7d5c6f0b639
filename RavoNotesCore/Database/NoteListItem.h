#pragma once
// One row of a note list, as the list and search queries return it.
#include <optional>
#include <string>

#include "RavoNotesCore/Database/CaptureSource.h"
#include "RavoNotesCore/Database/Row.h"
#include "RavoNotesCore/Text/NoteType.h"

namespace ravo {

struct NoteListItem {
  std::string id;
  std::string title;
  std::string subtitle;
  Date modifiedAt{};
  Date createdAt{};
  bool isPinned = false;
  bool isLocked = false;
  bool isReadOnly = false;
  bool hasAttachments = false;
  std::optional<std::string> firstImageFilename;
  std::optional<CaptureSource> captureSource;
  std::optional<NoteType> noteType;

  friend bool operator==(const NoteListItem&, const NoteListItem&) = default;

  // Reads a row by position: 0 id, 1 title, 2 subtitle, 3 modifiedAt,
  // 4 createdAt, 5 isLocked, 6 isReadOnly, 7 hasAttachments, 8 first image,
  // 9 isPinned, 10 captureSource, 11 noteType (the columns of the compiled
  // list query). Booleans are integers, non-zero meaning true; a date holds
  // the library's date text or seconds since 1970; an unknown capture source
  // or note type reads as none. Throws DatabaseError(decoding) otherwise.
  static NoteListItem fromRow(const Row& row);

  // A copy without the attachment flag and the first image.
  [[nodiscard]] NoteListItem withoutAttachmentPreview() const;
};

}  // namespace ravo
