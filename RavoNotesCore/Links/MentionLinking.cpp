#include "RavoNotesCore/Links/MentionLinking.h"

#include <algorithm>

#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Library/WikiLinkResolver.h"
#include "RavoNotesCore/Matching/MentionText.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {

std::string MentionLinkError::description() const {
  switch (kind) {
    case Kind::titleNotLinkable:
      return "The note's title cannot be written as a wiki link.";
    case Kind::stale:
      return "The mention has changed since it was found.";
    case Kind::notEditable:
      return "The note with the mention cannot be edited.";
    case Kind::resolvesElsewhere:
      return "A link with this title would open another note.";
    case Kind::sameNote:
      return "The mention is in the note itself.";
  }
  return "The mention could not be linked.";
}

LinkRewriteResult linkMention(const NoteStore& store, const Mention& mention, std::string_view targetNoteId, Date now) {
  return store.write([&](Database& db) {
    std::optional<Note> target = NoteStore::fetchNote(db, targetNoteId);
    if (!target) throw StoreError::noteNotFound(std::string(targetNoteId));
    if (target->title.empty()) throw MentionLinkError(MentionLinkError::Kind::titleNotLinkable);
    std::optional<std::u32string> replacement = plainWikiLink(target->title);
    if (!replacement) throw MentionLinkError(MentionLinkError::Kind::titleNotLinkable);
    if (WikiLinkResolver::resolve(TitleKey::make(target->title), db) != target->id) {
      throw MentionLinkError(MentionLinkError::Kind::resolvesElsewhere);
    }

    std::optional<Note> source = NoteStore::fetchNote(db, mention.noteId);
    if (!source) throw StoreError::noteNotFound(mention.noteId);
    if (source->id == target->id) throw MentionLinkError(MentionLinkError::Kind::sameNote);
    if (source->location != NoteLocation::notes || source->isLocked || source->isReadOnly) {
      throw MentionLinkError(MentionLinkError::Kind::notEditable);
    }

    const std::string normalized = TextNormalization::normalizeLineEndings(source->text);
    std::vector<MentionMatch> matches = MentionSearch::mentionMatches(target->title, normalized);
    bool stillThere = std::any_of(matches.begin(), matches.end(), [&](const MentionMatch& m) {
      return m.line == mention.line && m.start == mention.range.lowerBound && m.end == mention.range.upperBound;
    });
    if (!stillThere) throw MentionLinkError(MentionLinkError::Kind::stale);

    std::vector<std::string_view> lines = split(normalized, '\n');
    std::string rewritten;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) rewritten += '\n';
      if (static_cast<int>(i) != mention.line) {
        rewritten += lines[i];
        continue;
      }
      std::u32string scalars = unicode::scalars(lines[i]);
      // The parser does not count a byte-order mark at the very start.
      const int shift = (i == 0 && !scalars.empty() && scalars.front() == U'\uFEFF') ? 1 : 0;
      const auto from = static_cast<std::size_t>(mention.range.lowerBound + shift);
      const auto count = static_cast<std::size_t>(mention.range.count());
      scalars.replace(from, count, *replacement);
      rewritten += unicode::fromScalars(scalars);
    }

    Note updated = NoteStore::updateTextInTransaction(db, source->id, rewritten, source->revision, now,
                                                      /*preservingModifiedDate=*/false);
    LinkRewriteResult result;
    result.changedNoteIds = {source->id};
    result.previousTexts[source->id] = source->text;
    result.rewrittenTexts[source->id] = updated.text;
    return result;
  });
}

}  // namespace ravo
