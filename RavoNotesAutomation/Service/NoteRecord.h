#pragma once
// One note as the automation surfaces show it to programs: the rows of the
// command line's listings, the MCP tools' records and the before and after
// records of every write.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "RavoNotesAutomation/Common/OutputFormat.h"
#include "RavoNotesAutomation/JSON/JSONValue.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Queries/NoteListing.h"

namespace ravo {

class Database;

struct NoteRecord {
  // Where the note is pinned: in All Notes, or within a tag (its display path).
  struct Pin {
    std::optional<std::string> tagPath;  // none: the global pin
    static Pin global() { return {}; }
    static Pin tag(std::string path) { return {std::move(path)}; }
    friend bool operator==(const Pin&, const Pin&) = default;
  };

  std::string id;
  std::string title;
  bool locked = false;
  // Every tag of the text and every ancestor, in display form, sorted.
  std::vector<std::string> tags;
  std::int64_t length = 0;  // UTF-8 bytes; 0 for a locked note
  std::chrono::system_clock::time_point created;
  std::chrono::system_clock::time_point modified;
  std::vector<Pin> pins;
  NoteLocation location = NoteLocation::notes;
  std::int64_t todos = 0;
  std::int64_t done = 0;
  // Names of attached files the text links to that exist.
  std::vector<std::string> attachments;
  std::optional<std::string> content;  // absent for a locked note

  friend bool operator==(const NoteRecord&, const NoteRecord&) = default;

  // Whether a note's attachment file exists (the attachment store's answer),
  // asked inside the read that loads the records.
  using AttachmentExists = ListingAttachmentExists;

  // One record per note, in order, inside the caller's read. Only the named
  // fields need to be right (none: all fields): pins, to-do counts, tags and
  // attachments are loaded only when wanted. Database errors propagate.
  [[nodiscard]] static std::vector<NoteRecord> load(const std::vector<Note>& notes, Database& db,
                                                    const AttachmentExists& attachmentExists,
                                                    const std::optional<std::set<std::string>>& fields = std::nullopt);

  // What a listing must read for the named fields (none: all fields).
  [[nodiscard]] static ListingFields listingFields(const std::optional<std::set<std::string>>& fields);
  // The record of a listed note; its content is the row's text.
  [[nodiscard]] static NoteRecord fromListing(NoteListingRow row);

  // The output cell of a field; null for an unknown name.
  [[nodiscard]] FieldValue fieldValue(std::string_view field) const;
  // The twelve fields (no content) as a JSON object with alphabetical keys.
  [[nodiscard]] JSONValue jsonValue() const;
};

}  // namespace ravo
