#pragma once
// The banner over a library window's note list: one of ten cases with its
// payload. The note list's banner bar turns a case into its text and actions;
// the model only keeps the shown banner and the queue behind it. Two banners
// are equal when their cases and payloads are.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ravo {

// Why a mention could not be turned into a link.
enum class MentionLinkError { titleNotLinkable, stale, notEditable, resolvesElsewhere, sameNote };

namespace banners {
// Saving made conflict copies; the ids are the copies, in the order reported.
struct ConflictCopiesCreated {
  std::vector<std::string> noteIds;
  friend bool operator==(const ConflictCopiesCreated&, const ConflictCopiesCreated&) = default;
};
// Edit journals were recovered or set aside at launch.
struct JournalsMovedAside {
  std::int64_t count = 0;
  friend bool operator==(const JournalsMovedAside&, const JournalsMovedAside&) = default;
};
// A command left out locked, read-only or unsaved notes.
struct NotesSkipped {
  std::int64_t locked = 0;
  std::int64_t readOnly = 0;
  std::int64_t unsaved = 0;
  friend bool operator==(const NotesSkipped&, const NotesSkipped&) = default;
};
// A tag operation failed; `message` is the user-facing sentence.
struct TagOperationFailed {
  std::string message;
  friend bool operator==(const TagOperationFailed&, const TagOperationFailed&) = default;
};
// Wiki links in other notes were rewritten; `rewriteId` keys the undo record.
struct LinksUpdated {
  std::int64_t noteCount = 0;
  std::string rewriteId;
  friend bool operator==(const LinksUpdated&, const LinksUpdated&) = default;
};
// A command failed; `action` is its short lower-case name ("trash").
struct CommandFailed {
  std::string action;
  friend bool operator==(const CommandFailed&, const CommandFailed&) = default;
};
struct MentionNotLinked {
  MentionLinkError error = MentionLinkError::titleNotLinkable;
  friend bool operator==(const MentionNotLinked&, const MentionNotLinked&) = default;
};
// A copy left out locked notes.
struct NotesNotCopied {
  std::int64_t locked = 0;
  friend bool operator==(const NotesNotCopied&, const NotesNotCopied&) = default;
};
// A lock command left out notes in the Trash and others.
struct NotesNotLocked {
  std::int64_t inTrash = 0;
  std::int64_t other = 0;
  friend bool operator==(const NotesNotLocked&, const NotesNotLocked&) = default;
};
// An unreadable voice recording was removed at launch.
struct VoiceRecordingRemoved {
  friend bool operator==(const VoiceRecordingRemoved&, const VoiceRecordingRemoved&) = default;
};
}  // namespace banners

using LibraryBanner =
    std::variant<banners::ConflictCopiesCreated, banners::JournalsMovedAside, banners::NotesSkipped,
                 banners::TagOperationFailed, banners::LinksUpdated, banners::CommandFailed, banners::MentionNotLinked,
                 banners::NotesNotCopied, banners::NotesNotLocked, banners::VoiceRecordingRemoved>;

}  // namespace ravo
