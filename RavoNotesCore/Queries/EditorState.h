#pragma once
// Per-note state kept for the editor and the library views:
//  - the editor state (last selection and scroll offset), so a note reopens
//    where it was left, and the fold state (collapsed sections); both are
//    local presentation state in table `note_ui_state`, written straight
//    through the database writer, announcing nothing;
//  - the read-only flag, part of the note record, written inside the note
//    store's write (revision bump, change notification after the commit).
//
// Thread-safety: every function may be called from any thread; the
// AppDatabase ones take one read or one write of the pool.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/EditorBridge/BridgeRecords.h"

namespace ravo {

class NoteStore;

struct NoteEditorState {
  std::optional<SelectionRange> selection;
  std::optional<double> scrollTop;
  friend bool operator==(const NoteEditorState&, const NoteEditorState&) = default;
};

namespace EditorState {

// Fold lists are cut to this many entries when written and when read.
inline constexpr std::size_t maximumFoldEntries = EditorBridge::maxFolds;

// The stored selection and scroll offset; both absent without a row. Throws
// DatabaseError(decoding) when the stored selection is not a selection.
[[nodiscard]] NoteEditorState editorState(const AppDatabase& database, std::string_view noteID);

// Stores what is given; an absent value keeps the stored one. Ignores an
// empty id and a scroll offset that is not finite or below zero, and writes
// nothing for a missing, deleted or locked note.
void saveEditorState(const AppDatabase& database, std::string_view noteID,
                     const std::optional<SelectionRange>& selection, std::optional<double> scrollTop);

// The stored folds, valid entries only, at most maximumFoldEntries; empty for
// a locked note or stored text that is not a JSON array.
[[nodiscard]] std::vector<FoldEntry> foldState(const AppDatabase& database, std::string_view noteID);

// Replaces the folds (the first maximumFoldEntries). For a locked note the
// whole row is dropped instead; for a missing note nothing is written.
void setFoldState(const AppDatabase& database, std::string_view noteID, std::vector<FoldEntry> entries);

// The lenient reading of a fold list: a JSON array whose invalid elements
// are skipped, cut to maximumFoldEntries; none when the text is not a JSON
// array.
[[nodiscard]] std::optional<std::vector<FoldEntry>> decodeFoldList(std::string_view json);
[[nodiscard]] std::string encodeFoldList(const std::vector<FoldEntry>& entries);

// Sets the read-only flag inside the caller's note-store write (which posts
// the change notification after its commit). Setting the current value
// changes nothing, the revision included. Throws StoreError::noteNotFound
// for a missing or deleted note; a locked note is not refused.
void setReadOnly(Database& db, std::string_view noteID, bool readOnly);
// The same as one write of the store: its write guard runs, and the change
// notification is posted after the commit (also when nothing changed).
void setReadOnly(const NoteStore& store, std::string_view noteID, bool readOnly);

}  // namespace EditorState
}  // namespace ravo
