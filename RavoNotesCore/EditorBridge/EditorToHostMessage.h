#pragma once
// What the editor page posts to the application: one JSON object per
// message, discriminated by "type". Every value the host would otherwise
// have to distrust (identities, ranges, sizes, digests, URLs) is checked
// while decoding, keys are read in a fixed order per message, and the first
// fault ends the decoding with a DecodingError at the key it concerns, so a
// message with several faults always reports the same one. Unknown keys are
// ignored. Fold lists are the one tolerant reading.
//
// A `changes` message is answered with a ChangesReply.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "RavoNotesCore/EditorBridge/BridgeRecords.h"
#include "RavoNotesCore/Text/ChangeSet.h"

namespace ravo {

namespace EditorMessage {

struct Ready {
  std::int64_t version = 0;
  friend bool operator==(const Ready&, const Ready&) = default;
};
struct Changes {
  std::string noteId;
  std::string txId;
  std::int64_t baseRevision = 0;
  std::int64_t revision = 0;
  ChangeSet changeSet;
  friend bool operator==(const Changes&, const Changes&) = default;
};
struct RecoveryText {
  std::string noteId;
  std::int64_t baseRevision = 0;
  std::string text;
  friend bool operator==(const RecoveryText&, const RecoveryText&) = default;
};
struct ScrollChanged {
  std::string noteId;
  double scrollTop = 0;
  friend bool operator==(const ScrollChanged&, const ScrollChanged&) = default;
};
struct SelectionChanged {
  std::string noteId;
  std::int64_t anchor = 0;
  std::int64_t head = 0;
  friend bool operator==(const SelectionChanged&, const SelectionChanged&) = default;
};
struct Checksum {
  std::string requestId;
  std::string noteId;
  std::string sha256;
  friend bool operator==(const Checksum&, const Checksum&) = default;
};
struct Error {
  std::string message;
  std::optional<std::string> stack;
  friend bool operator==(const Error&, const Error&) = default;
};
struct CompletionState {
  std::string noteId;
  std::optional<TypingKind> kind;
  friend bool operator==(const CompletionState&, const CompletionState&) = default;
};
struct CurrentHeading {
  std::string noteId;
  std::optional<std::int64_t> index;
  friend bool operator==(const CurrentHeading&, const CurrentHeading&) = default;
};
struct FoldStateChanged {
  std::string noteId;
  std::vector<FoldEntry> folds;
  friend bool operator==(const FoldStateChanged&, const FoldStateChanged&) = default;
};
struct FormatStateChanged {
  std::string noteId;
  FormatState state;
  friend bool operator==(const FormatStateChanged&, const FormatStateChanged&) = default;
};
struct InsertAttachments {
  std::string noteId;
  std::string insertId;
  std::vector<AttachmentUpload> items;
  friend bool operator==(const InsertAttachments&, const InsertAttachments&) = default;
};
struct PasteAttachments {
  std::string noteId;
  std::string insertId;
  std::string sourceNoteId;
  std::string text;
  std::vector<PastedAttachment> items;
  friend bool operator==(const PasteAttachments&, const PasteAttachments&) = default;
};
// The only refusal reason the page sends is "tooLarge"; it is not kept.
struct AttachmentsRefused {
  std::string noteId;
  std::vector<std::string> filenames;
  friend bool operator==(const AttachmentsRefused&, const AttachmentsRefused&) = default;
};
struct CutAttachments {
  std::string noteId;
  std::vector<std::string> filenames;
  friend bool operator==(const CutAttachments&, const CutAttachments&) = default;
};
struct QuickLook {
  std::string noteId;
  std::string filename;
  friend bool operator==(const QuickLook&, const QuickLook&) = default;
};
struct AttachmentTap {
  std::string noteId;
  std::string filename;
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::string source;
  friend bool operator==(const AttachmentTap&, const AttachmentTap&) = default;
};
struct AttachmentMenu {
  std::string noteId;
  std::string filename;
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::string source;
  friend bool operator==(const AttachmentMenu&, const AttachmentMenu&) = default;
};
struct CopyText {
  std::string text;
  std::optional<std::string> html;
  friend bool operator==(const CopyText&, const CopyText&) = default;
};

}  // namespace EditorMessage

struct EditorToHostMessage {
  using Payload =
      std::variant<EditorMessage::Ready, EditorMessage::Changes, EditorMessage::RecoveryText,
                   EditorMessage::ScrollChanged, EditorMessage::SelectionChanged, EditorMessage::Checksum,
                   EditorMessage::Error, FrozenForClose, HeadingMenuRequest, TableMenuRequest, CalloutMenuRequest,
                   EditorMessage::CompletionState, EditorMessage::CurrentHeading, EditorMessage::FoldStateChanged,
                   EditorMessage::FormatStateChanged, OpenLinkRequest, EditLinkRequest,
                   EditorMessage::InsertAttachments, EditorMessage::PasteAttachments, EditorMessage::AttachmentsRefused,
                   EditorMessage::CutAttachments, EditorMessage::QuickLook, EditorMessage::AttachmentTap,
                   EditorMessage::AttachmentMenu, EditorMessage::CopyText, CompletionRequest, LinkPreviewRequest>;
  Payload payload;

  [[nodiscard]] std::string_view type() const;

  // Throws DecodingError; see the header comment.
  [[nodiscard]] static EditorToHostMessage fromJSON(const nlohmann::json& object);
  // The message as the page would post it (for tests and tools; the page
  // itself writes these objects).
  [[nodiscard]] nlohmann::ordered_json toJSON() const;

  friend bool operator==(const EditorToHostMessage&, const EditorToHostMessage&) = default;
};

// The answer to a `changes` message.
struct ChangesReply {
  enum class Status { acked, duplicate, needsFullText };
  Status status = Status::acked;
  // The note's revision (acked, duplicate) or its current one (needsFullText).
  std::int64_t revision = 0;

  [[nodiscard]] static ChangesReply acked(std::int64_t revision) { return {Status::acked, revision}; }
  [[nodiscard]] static ChangesReply duplicate(std::int64_t revision) { return {Status::duplicate, revision}; }
  [[nodiscard]] static ChangesReply needsFullText(std::int64_t currentRevision) {
    return {Status::needsFullText, currentRevision};
  }
  // {"status": "acked"|"duplicate", "revision": N} or
  // {"status": "needsFullText", "currentRevision": N}.
  [[nodiscard]] nlohmann::ordered_json toJSON() const;
  friend bool operator==(const ChangesReply&, const ChangesReply&) = default;
};

}  // namespace ravo
