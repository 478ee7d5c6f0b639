#include "RavoNotesCore/Database/NoteListItem.h"

namespace ravo {

NoteListItem NoteListItem::fromRow(const Row& row) {
  NoteListItem item;
  item.id = row.get<std::string>(0);
  item.title = row.get<std::string>(1);
  item.subtitle = row.get<std::string>(2);
  item.modifiedAt = row.get<Date>(3);
  item.createdAt = row.get<Date>(4);
  item.isLocked = row.get<bool>(5);
  item.isReadOnly = row.get<bool>(6);
  item.hasAttachments = row.get<bool>(7);
  item.firstImageFilename = row.get<std::optional<std::string>>(8);
  item.isPinned = row.get<bool>(9);
  if (auto source = row.get<std::optional<std::string>>(10)) item.captureSource = captureSourceFromRawValue(*source);
  if (auto type = row.get<std::optional<std::string>>(11)) item.noteType = NoteTypes::fromRawValue(*type);
  return item;
}

NoteListItem NoteListItem::withoutAttachmentPreview() const {
  NoteListItem copy = *this;
  copy.hasAttachments = false;
  copy.firstImageFilename.reset();
  return copy;
}

}  // namespace ravo
