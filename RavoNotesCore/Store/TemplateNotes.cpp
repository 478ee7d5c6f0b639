// New notes from templates: the expansion happens before the write, which
// only inserts the finished text, so a template is never read twice.
#include "RavoNotesCore/Store/TemplateNotes.h"

#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {
namespace {

Note readTemplate(const NoteStore& store, std::string_view templateId) {
  auto note = store.note(templateId);
  if (!note) throw StoreError::noteNotFound(std::string(templateId));
  if (note->isLocked) throw StoreError::noteLocked(std::string(templateId));
  return *note;
}

}  // namespace

TemplateNote TemplateNotes::createFromTemplate(std::string_view templateId, const TemplateContext& context) const {
  const Note source = readTemplate(store_, templateId);
  TemplateResult expanded = Templates::instantiate(source.text, context);
  Note note = store_.write(
      [&](Database& db) { return NoteStore::insertNote(db, std::nullopt, expanded.text, context.now, std::nullopt); });
  return TemplateNote{std::move(note), expanded.caretOffset};
}

TemplateNote TemplateNotes::createFromTemplate(std::string_view templateId, const TemplateContext& context,
                                               const std::optional<Workspace>& workspace, TagPosition tagPosition,
                                               const std::vector<std::string>& extraTags) const {
  const Note source = readTemplate(store_, templateId);
  return createFromTemplateText(source.text, context, workspace, tagPosition, extraTags);
}

TemplateNote TemplateNotes::createFromTemplateText(std::string_view templateText, const TemplateContext& context,
                                                   const std::optional<Workspace>& workspace, TagPosition tagPosition,
                                                   const std::vector<std::string>& extraTags) const {
  TemplateResult expanded = Templates::instantiate(templateText, context);
  std::optional<NoteTextEdits::WorkspaceRef> workspaceRef;
  if (workspace) workspaceRef = NoteTextEdits::WorkspaceRef{workspace->path(), workspace->key()};
  const std::vector<std::string> tokens =
      NoteTextEdits::newNoteTagTokens(NoteParser::metadata(expanded.text).tags, extraTags, workspaceRef);

  std::string text = std::move(expanded.text);
  std::optional<std::int64_t> caret = expanded.caretOffset;
  if (!tokens.empty()) {
    std::string line;
    for (const auto& token : tokens) line += (line.empty() ? "" : " ") + token;
    if (text.empty()) {
      if (tagPosition == TagPosition::bottom) {
        text = "\n\n" + line;
        caret = 0;
      } else {
        text = line + "\n\n";
        caret = TextOffsets::utf16Length(text);
      }
    } else {
      const std::int64_t titleEnd = NoteTextEdits::titleLineEndOffset(text);
      text = NoteTextEdits::addingTagLine(line, text, tagPosition);
      if (tagPosition == TagPosition::top && caret && titleEnd < *caret) {
        *caret += TextOffsets::utf16Length(line) + 1;
      }
    }
  }
  Note note = store_.write(
      [&](Database& db) { return NoteStore::insertNote(db, std::nullopt, text, context.now, std::nullopt); });
  return TemplateNote{std::move(note), caret};
}

}  // namespace ravo
