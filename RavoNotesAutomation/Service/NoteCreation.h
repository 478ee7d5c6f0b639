#pragma once
// Creating notes through the service: the title line, the tags a new note
// gets (including the one a scoped MCP server adds itself) and the
// if-not-exists rule.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesAutomation/Service/AutomationService.h"

namespace ravo {

// Line breaks become spaces, the ends are trimmed; none for a blank title.
[[nodiscard]] std::optional<std::string> normalizedTitle(const std::optional<std::string>& title);
// The text with a "# title" line (after front matter), unless the text's own
// title already is the title (compared composed and case-folded).
[[nodiscard]] std::string textWithTitle(const std::string& title, const std::string& text);
// Throws usage "text must not be empty" for a blank text.
void requireText(const std::string& text);

struct NewNote {
  std::optional<std::string> title;
  std::string content;
  std::vector<std::string> tags;
  bool ifNotExists = false;
  std::optional<std::string> templateName;  // a template note's id or title
  std::function<void(const std::string& noteId)> afterCreate;
};

// The template note a template string names, looked up in one read: a
// template with that exact id, else an in-scope template whose title key is
// one of the string's title lookup keys, else a template whose lowercased
// title is the lowercased string. Throws out_of_scope when the match lies
// outside the scope, note_locked "Note is locked: <id>" when only a locked
// template answers to the string, note_not_found "No template with title:
// <string>" when nothing does.
[[nodiscard]] Note templateNote(AutomationService& service, const std::string& name);

// Creates the note and returns its record (or, with ifNotExists, the record
// of the active note that already has the title). Throws AutomationError.
NoteRecord createNote(AutomationService& service, const NewNote& request);
// Saves the text unchanged as a new note from an MCP client (with the scope
// tag when the scope needs one).
NoteRecord createFromText(AutomationService& service, const std::string& text);

}  // namespace ravo
