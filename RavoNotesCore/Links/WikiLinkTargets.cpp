#include "RavoNotesCore/Links/WikiLinkTargets.h"

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabasePool.h"
#include "RavoNotesCore/Library/WikiLinkResolver.h"
#include "RavoNotesCore/Library/Workspace.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Store/NoteTextEdits.h"
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TextHelpers.h"
#include "RavoNotesCore/Text/TextKeys.h"
#include "RavoNotesCore/Text/WikiLinkParser.h"

namespace ravo {
namespace {

// The title split at whitespace (line breaks included), joined by single spaces.
std::string collapsedTitle(std::string_view title) {
  return collapsingWhitespace(title);
}

// The note a title leads to: by the title itself, else by the title the
// parser derives from "# " + title (which drops tags and markup).
std::optional<std::string> lookUp(const std::string& title, Database& db) {
  if (std::optional<std::string> id = WikiLinkResolver::resolve(TitleKey::make(title), db)) return id;
  std::string derived = NoteParser::metadata("# " + title).title;
  if (derived.empty()) return std::nullopt;
  return WikiLinkResolver::resolve(TitleKey::make(derived), db);
}

std::string escapedSlashes(std::string_view title) {
  std::string out;
  for (char c : title) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> WikiLinkTargets::noteIdForWikiTitle(const NoteStore& store, std::string_view title) {
  return store.db().pool()->read([&](Database& db) { return WikiLinkResolver::resolve(TitleKey::make(title), db); });
}

std::optional<std::int64_t> WikiLinkTargets::headingIndex(const NoteStore& store, std::string_view noteId,
                                                          std::string_view heading) {
  return store.db().pool()->read([&](Database& db) { return WikiLinkResolver::headingOrdinal(heading, noteId, db); });
}

WikiLinkTarget WikiLinkTargets::resolveOrCreate(const NoteStore& store, std::string_view title,
                                                const std::optional<std::string>& heading, std::string_view from,
                                                const std::optional<Workspace>& workspace, Date now) {
  const std::string t = collapsedTitle(title);
  WikiLinkTarget target;
  if (t.empty()) {
    if (from.empty()) throw StoreError::noteNotFound(std::string(from));
    target.noteId = std::string(from);
  } else if (std::optional<std::string> found = store.db().pool()->read([&](Database& db) { return lookUp(t, db); })) {
    target.noteId = std::move(*found);
  } else {
    const std::string titleLine = "# " + t;
    std::optional<NoteTextEdits::WorkspaceRef> workspaceRef;
    if (workspace) workspaceRef = NoteTextEdits::WorkspaceRef{workspace->path(), workspace->key()};
    std::vector<std::string> tokens =
        NoteTextEdits::newNoteTagTokens(NoteParser::metadata(titleLine).tags, {}, workspaceRef);
    std::string text = titleLine;
    if (!tokens.empty()) text += "\n" + joined(tokens, " ");
    // Another window or process may have created the note since the read:
    // look again inside the write, which writers of the library take in turn.
    std::optional<std::string> createdId;
    target.noteId = store.write([&](Database& db) {
      if (std::optional<std::string> existing = lookUp(t, db)) return *existing;
      Note note = NoteStore::insertNote(db, std::nullopt, text, now, std::nullopt);
      createdId = note.id;
      return note.id;
    });
    if (createdId) {
      target.created = true;
      target.caretOffset = TextOffsets::utf16Length(titleLine);
    }
  }
  if (heading) target.headingIndex = headingIndex(store, target.noteId, *heading);
  return target;
}

std::optional<std::string> WikiLinkTargets::noteIdForBearId(const NoteStore& store, std::string_view bearId) {
  return store.db().pool()->read([&](Database& db) {
    return db.fetchValue<std::string>(
        "SELECT noteId FROM external_ref WHERE source = 'bear' AND externalId = ? AND noteId IS NOT NULL",
        {std::string(bearId)});
  });
}

std::variant<std::string, HeadingLinkFailure> WikiLinkTargets::headingLink(
    std::string_view title, std::string_view heading, const std::vector<std::string>& earlierHeadings) {
  const std::string t = collapsingWhitespace(title);
  const std::string h = collapsingWhitespace(heading);
  if (t.empty()) return HeadingLinkFailure::untitled;
  if (h.empty()) return HeadingLinkFailure::unspellable;
  const std::string text = "[[" + escapedSlashes(t) + "/" + h + "]]";
  const std::u32string scalars = unicode::scalars(text);
  std::optional<WikiLinkParser::Link> link = WikiLinkParser::link(0, scalars);
  const std::string headingKey = TitleKey::make(h);
  if (!link || link->end != static_cast<int>(scalars.size()) || link->ref.alias || !link->ref.heading ||
      TitleKey::make(link->ref.target) != TitleKey::make(t) || TitleKey::make(*link->ref.heading) != headingKey) {
    return HeadingLinkFailure::unspellable;
  }
  for (const std::string& earlier : earlierHeadings) {
    if (TitleKey::make(earlier) == headingKey) return HeadingLinkFailure::repeated;
  }
  return text;
}

}  // namespace ravo
