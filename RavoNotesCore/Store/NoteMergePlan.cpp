#include "RavoNotesCore/Store/NoteMergePlan.h"

#include <algorithm>
#include <set>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Attachments/AttachmentMarkdown.h"
#include "RavoNotesCore/Export/LinkRewriting.h"
#include "RavoNotesCore/Export/NoteExport.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {

namespace {

std::string key(std::string_view name) {
  return AttachmentFiles::fileSystemKey(name);
}

// "name", then "base 2.ext", "base 3.ext", ... ("name 2" without an extension).
std::string candidate(const std::string& name, int counter) {
  if (counter == 1) return name;
  auto dot = name.rfind('.');
  if (dot == std::string::npos) return name + " " + std::to_string(counter);
  return name.substr(0, dot) + " " + std::to_string(counter) + name.substr(dot);
}

std::string withoutTrailingWhitespace(std::string text) {
  std::u32string scalars = unicode::scalars(text);
  std::size_t end = scalars.size();
  while (end > 0 && (unicode::isWhitespace(scalars[end - 1]) || unicode::isNewline(scalars[end - 1]))) --end;
  if (end == scalars.size()) return text;
  return unicode::fromScalars(std::u32string_view(scalars).substr(0, end));
}

}  // namespace

std::string NoteMergePlan::rewriteAttachmentLinks(std::string_view text,
                                                  const std::map<std::string, std::string>& renames) {
  if (renames.empty()) return std::string(text);
  return NoteExport::rewriteDestinations(
      text, [&](const NoteParser::AttachmentOccurrence& occurrence) -> std::optional<std::string> {
        auto found = renames.find(key(occurrence.filename));
        if (found == renames.end()) return std::nullopt;
        return NoteExport::percentEncoded(found->second);
      });
}

NoteMergePlan NoteMergePlan::make(const std::vector<Note>& notes, const FolderLister& attachmentNames) {
  std::vector<std::vector<std::string>> folders;
  for (const auto& note : notes) folders.push_back(attachmentNames(note));

  // Links to files that exist nowhere keep their names taken.
  std::set<std::string> taken;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    std::set<std::string> present;
    for (const auto& name : folders[i]) present.insert(key(name));
    for (const auto& occurrence :
         NoteParser::attachmentOccurrences(TextNormalization::normalizeLineEndings(notes[i].text))) {
      if (!present.count(key(occurrence.filename))) taken.insert(key(occurrence.filename));
    }
  }

  NoteMergePlan plan;
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const Note& note = notes[i];
    std::string text = TextNormalization::normalizeLineEndings(note.text);
    auto references = AttachmentMarkdown::referencedFilenameKeys(text);
    std::vector<std::string> names = folders[i];
    std::sort(names.begin(), names.end());
    std::map<std::string, std::string> renames;
    for (const auto& name : names) {
      if (!AttachmentMarkdown::mentionsFilename(name, references)) continue;
      std::string chosen;
      for (int counter = 1;; ++counter) {
        chosen = candidate(name, counter);
        if (!taken.count(key(chosen))) break;
      }
      taken.insert(key(chosen));
      plan.files.push_back(File{note.id, name, chosen});
      if (chosen != name) renames[key(name)] = chosen;
    }
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    text = withoutTrailingWhitespace(rewriteAttachmentLinks(text, renames));
    if (!text.empty()) texts.push_back(std::move(text));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) plan.text += "\n\n";
    plan.text += texts[i];
  }
  return plan;
}

}  // namespace ravo
