#include "RavoNotesAutomation/Service/NoteTextWrites.h"

#include <unordered_set>

#include "RavoNotesAutomation/Service/BaseHash.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {
namespace {

constexpr std::string_view forceHint = "Pass --force to confirm.";

// Parses the --section value once the note is resolved, so that a missing
// note is reported before a malformed address.
struct SectionRequest {
  std::optional<std::string> text;
  std::optional<SectionAddress> address;

  AutomationService::Check check() {
    return [this](const Note&) {
      address = text ? std::optional<SectionAddress>(SectionAddress::parse(*text)) : std::nullopt;
    };
  }
  std::optional<NoteSections::Target> resolve(const NoteSections& sections) const {
    if (!address) return std::nullopt;
    return sections.resolve(*address);
  }
};

}  // namespace

void guardAttachmentRemovals(AutomationService& service, const AttachmentRemovalPolicy& policy, const Note& note,
                             const std::string& newText) {
  const std::vector<std::string> dropped =
      EditEngine::droppedAttachments(note.text, TextNormalization::normalizeLineEndings(newText));
  std::vector<std::string> removed;
  if (!dropped.empty()) {
    service.read([&](Database& db) {
      const auto keys = db.fetchValues<std::string>(
          "SELECT filenameKey FROM attachment WHERE noteId = ? AND deletedAt IS NULL", {note.id});
      const std::unordered_set<std::string> liveKeys(keys.begin(), keys.end());
      const auto& exists = service.attachmentExists();
      for (const auto& name : dropped) {
        if ((exists && exists(name, note.id, db)) || liveKeys.count(EditEngine::attachmentKey(name)) > 0) {
          removed.push_back(name);
        }
      }
      return 0;
    });
  }
  if (policy.usesExpectedList) {
    EditEngine::confirmDroppedAttachments(removed, policy.expected);
    return;
  }
  if (!removed.empty() && !policy.force) throw EditEngine::attachmentsDroppedError(removed, forceHint);
}

std::optional<OutlineEntry> sectionEntryAfterWrite(const std::optional<NoteSections::Target>& target,
                                                   const std::string& newText) {
  if (!target) return std::nullopt;
  const NoteSections sections(newText);
  const auto& all = sections.sections();
  switch (target->kind) {
    case NoteSections::Target::Kind::section:
      if (target->index < all.size()) return sections.outlineEntry(*target);
      return std::nullopt;
    case NoteSections::Target::Kind::preamble:
      if (target->index < all.size() && all[target->index].preamble) return sections.outlineEntry(*target);
      return std::nullopt;
    case NoteSections::Target::Kind::lead:
      if (sections.lead()) return sections.outlineEntry(*target);
      return std::nullopt;
  }
  return std::nullopt;
}

TextWriteResult appendText(AutomationService& service, const NoteSelector& selector,
                           const std::optional<std::string>& section, const std::string& content,
                           InsertPosition position, TagPosition tagPosition, bool preservingModifiedDate) {
  SectionRequest request{section, std::nullopt};
  TextWriteResult result;
  result.mutation = service.modifyNote(
      selector, preservingModifiedDate, request.check(), nullptr, [&](const Note&, const NoteSections& sections) {
        result.target = request.resolve(sections);
        return EditEngine::insert(content, position, result.target, sections, tagPosition).text;
      });
  return result;
}

TextWriteResult overwriteText(AutomationService& service, const NoteSelector& selector,
                              const std::optional<std::string>& section, const std::optional<std::string>& baseHash,
                              const std::string& content, const AttachmentRemovalPolicy& policy,
                              bool preservingModifiedDate) {
  SectionRequest request{section, std::nullopt};
  TextWriteResult result;
  result.mutation = service.modifyNote(
      selector, preservingModifiedDate, request.check(), nullptr, [&](const Note& note, const NoteSections& sections) {
        result.target = request.resolve(sections);
        if (baseHash) checkBaseHash(*baseHash, sections, result.target);
        std::string text = EditEngine::replaceSection(content, sections, result.target);
        guardAttachmentRemovals(service, policy, note, text);
        return text;
      });
  return result;
}

TextWriteResult editText(AutomationService& service, const NoteSelector& selector,
                         const std::optional<std::string>& section, const std::vector<EditSpec>& edits,
                         const AttachmentRemovalPolicy& policy, bool preservingModifiedDate) {
  SectionRequest request{section, std::nullopt};
  TextWriteResult result;
  result.mutation = service.modifyNote(
      selector, preservingModifiedDate, request.check(), nullptr, [&](const Note& note, const NoteSections& sections) {
        result.target = request.resolve(sections);
        EditEngine::Applied applied = EditEngine::apply(edits, sections, result.target);
        guardAttachmentRemovals(service, policy, note, applied.text);
        result.editOffsets = std::move(applied.offsets);
        return std::move(applied.text);
      });
  return result;
}

}  // namespace ravo
