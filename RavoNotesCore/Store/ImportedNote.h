#pragma once
// What importers hand the note store: one draft per note, and for the pulls
// from a live source, the external reference that recognises the item again.
// Plain values; safe to pass between threads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Database/Note.h"

namespace ravo {

struct ImportedNoteDraft {
  std::string text;  // line endings as the source gave them
  Date createdAt{};
  Date modifiedAt{};
  NoteLocation location = NoteLocation::notes;
  bool isPinnedGlobal = false;
  std::vector<std::string> tagPins;  // tag paths; a leading and a trailing '#' are allowed
  bool isReadOnly = false;
  std::vector<ImportedAttachment> attachments;

  friend bool operator==(const ImportedNoteDraft&, const ImportedNoteDraft&) = default;
};

// A note's placement as a source describes it.
struct SourceMetadata {
  NoteLocation location = NoteLocation::notes;
  bool isPinnedGlobal = false;
  std::vector<std::string> tagPins;
  bool isReadOnly = false;

  friend bool operator==(const SourceMetadata&, const SourceMetadata&) = default;

  // Compact JSON, keys sorted: {"isPinnedGlobal":..,"isReadOnly":..,"location":"..","tagPins":[..]}.
  [[nodiscard]] std::string json() const;
  // None unless all four keys are present with the right types and a known location.
  [[nodiscard]] static std::optional<SourceMetadata> fromJSON(std::string_view text);

  // The placement for a note whose item is pulled again: each field the
  // source changed since `lastSeen` comes from `source`, the others from
  // `local`; without `lastSeen`, `source` as it is.
  [[nodiscard]] static SourceMetadata merge(const SourceMetadata& source, const std::optional<SourceMetadata>& lastSeen,
                                            const SourceMetadata& local);
};

// What an importer writes for one source item.
struct ExternalRefWrite {
  std::string source;
  std::string externalId;
  Date lastSeenModified{};
  std::string lastSeenHash;
  std::string lastSeenTextHash;
  SourceMetadata lastSeenMeta;

  friend bool operator==(const ExternalRefWrite&, const ExternalRefWrite&) = default;
};

// One `external_ref` row as read. A row without a note id is a tombstone.
struct ExternalRef {
  std::string source;
  std::string externalId;
  std::optional<std::string> noteId;
  std::optional<Date> lastSeenModified;
  std::optional<std::string> lastSeenHash;
  std::optional<std::string> lastSeenTextHash;
  std::optional<SourceMetadata> lastSeenMeta;
  std::optional<std::int64_t> importedRevision;
  std::optional<std::string> importedTextHash;

  friend bool operator==(const ExternalRef&, const ExternalRef&) = default;
};

}  // namespace ravo
