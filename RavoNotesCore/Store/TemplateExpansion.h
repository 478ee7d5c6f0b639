#pragma once
// Expanding a template note into the text of a new note.
//
// A template is an ordinary note tagged "template" or a tag below it
// ("template/meeting"). Expansion drops those template tags and fills in the
// placeholders "{{date}}", "{{time}}", "{{datetime}}", "{{weekday}}",
// "{{title}}", "{{clipboard}}" and "{{cursor}}" (the caret's place). Names are
// exact (case-sensitive, no spaces); unknown placeholders stay as written,
// and nothing inside inline code or a fenced code block is expanded. Values
// are never expanded again, so a placeholder on the clipboard stays literal.
//
// Templates::instantiate is pure and safe on any thread (the clipboard
// source, when given, must be too). NoteStore::createFromTemplate* store the
// expansion as a new note.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesCore/Attachments/Clipboard.h"
#include "RavoNotesCore/Database/Calendar.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Database/Note.h"

namespace ravo {

// The values a template is expanded with.
struct TemplateContext {
  // The moment of creation: feeds the date and time placeholders and becomes
  // the new note's creation and modification time.
  Date now{};
  // The user's calendar; its time zone serves every date and time value.
  Calendar calendar = Calendar::current();
  // Language of the weekday name, as a locale id ("en_US", "de-DE").
  std::string locale = "en_US";
  // The clipboard's text. When none, and `clipboardSource` is set, the
  // source is read once, and only when the template asks for the clipboard.
  std::optional<std::string> clipboard;
  std::shared_ptr<const Clipboard> clipboardSource;
  // A title the user gave for the new note.
  std::optional<std::string> title;
};

struct TemplateResult {
  std::string text;
  std::optional<std::int64_t> caretOffset;  // UTF-16 offset of the first cursor placeholder
  bool needsTitle = false;                  // the title placeholder is used and the context has no title
  friend bool operator==(const TemplateResult&, const TemplateResult&) = default;
};

// A note made from a template and where the caret goes in it.
struct TemplateNote {
  Note note;
  std::optional<std::int64_t> caretOffset;  // UTF-16 offset into note.text
};

namespace Templates {

// Whether a tag path as written is "template" or lies below it, by its
// folded key (NFC, case folded without a locale; diacritics stay).
[[nodiscard]] bool isTemplateTag(std::string_view tagPath);

// The template text expanded with the context. Never fails.
[[nodiscard]] TemplateResult instantiate(std::string_view templateText, const TemplateContext& context);

}  // namespace Templates
}  // namespace ravo
