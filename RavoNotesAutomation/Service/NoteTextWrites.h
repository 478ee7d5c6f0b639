#pragma once
// Appending, overwriting and editing a note's text through the service: the
// section check, the apply steps of the three writes, the base-hash check and
// the guard against silently dropping attachment links.
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesAutomation/Engine/EditEngine.h"
#include "RavoNotesAutomation/Service/AutomationService.h"

namespace ravo {

// How a caller confirms that attachment links may go: the command line's
// force flag, or the MCP callers' list of the names they mean to remove.
struct AttachmentRemovalPolicy {
  bool force = false;
  std::optional<std::vector<std::string>> expected;
  bool usesExpectedList = false;

  static AttachmentRemovalPolicy forceFlag(bool force) { return {force, std::nullopt, false}; }
  static AttachmentRemovalPolicy expecting(std::optional<std::vector<std::string>> names) {
    return {false, std::move(names), true};
  }
};

struct TextWriteResult {
  MutationResult mutation;
  std::optional<NoteSections::Target> target;                     // what the section address resolved to
  std::vector<std::pair<std::size_t, std::int64_t>> editOffsets;  // edit: (edit index, offset)
};

// Refuses (attachments_removed) a new text that drops links of attachments
// the note still stores, unless the policy confirms it.
void guardAttachmentRemovals(AutomationService& service, const AttachmentRemovalPolicy& policy, const Note& note,
                             const std::string& newText);

// The outline entry of the target in the new text, when it still exists.
[[nodiscard]] std::optional<OutlineEntry> sectionEntryAfterWrite(const std::optional<NoteSections::Target>& target,
                                                                 const std::string& newText);

// Adds `content` at the beginning or end of the note or of the addressed
// section.
TextWriteResult appendText(AutomationService& service, const NoteSelector& selector,
                           const std::optional<std::string>& section, const std::string& content,
                           InsertPosition position, TagPosition tagPosition, bool preservingModifiedDate);

// Replaces the addressed section (or the whole text); with a base hash the
// note (or the section) must not have changed since it was read.
TextWriteResult overwriteText(AutomationService& service, const NoteSelector& selector,
                              const std::optional<std::string>& section, const std::optional<std::string>& baseHash,
                              const std::string& content, const AttachmentRemovalPolicy& policy,
                              bool preservingModifiedDate);

// Applies a batch of edits within the addressed section (or the whole text).
TextWriteResult editText(AutomationService& service, const NoteSelector& selector,
                         const std::optional<std::string>& section, const std::vector<EditSpec>& edits,
                         const AttachmentRemovalPolicy& policy, bool preservingModifiedDate);

}  // namespace ravo
