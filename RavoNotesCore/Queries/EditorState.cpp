#include "RavoNotesCore/Queries/EditorState.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Store/NoteStore.h"

namespace ravo {

namespace EditorState {

namespace {

SelectionRange decodeSelection(const std::string& text) {
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_object()) {
    auto anchor = json.find("anchor");
    auto head = json.find("head");
    if (anchor != json.end() && head != json.end() && anchor->is_number_integer() && head->is_number_integer()) {
      return {anchor->get<std::int64_t>(), head->get<std::int64_t>()};
    }
  }
  throw DatabaseError(DatabaseError::Kind::decoding, "stored selection is not a selection range");
}

}  // namespace

std::optional<std::vector<FoldEntry>> decodeFoldList(std::string_view text) {
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_array()) return std::nullopt;
  return FoldEntry::valid(json);
}

std::string encodeFoldList(const std::vector<FoldEntry>& entries) {
  nlohmann::json json = nlohmann::json::array();
  for (const auto& entry : entries) json.push_back({{"line", entry.line}, {"hash", entry.hash}});
  return json.dump();
}

NoteEditorState editorState(const AppDatabase& database, std::string_view noteID) {
  return database.pool()->read([&](Database& db) {
    NoteEditorState state;
    auto row = db.fetchOne("SELECT selection, scrollTop FROM note_ui_state WHERE noteId = ?", {noteID});
    if (!row) return state;
    if (auto text = row->get<std::optional<std::string>>(0)) state.selection = decodeSelection(*text);
    state.scrollTop = row->get<std::optional<double>>(1);
    return state;
  });
}

void saveEditorState(const AppDatabase& database, std::string_view noteID,
                     const std::optional<SelectionRange>& selection, std::optional<double> scrollTop) {
  if (noteID.empty()) return;
  if (scrollTop && (!std::isfinite(*scrollTop) || *scrollTop < 0)) return;
  std::optional<std::string> selectionText;
  if (selection) selectionText = nlohmann::json{{"anchor", selection->anchor}, {"head", selection->head}}.dump();
  database.pool()->write([&](Database& db) {
    auto note = db.fetchOne("SELECT deletedAt, isLocked FROM note WHERE id = ?", {noteID});
    if (!note || !(*note)[0].isNull() || note->get<bool>(1)) return;
    db.execute(
        "INSERT INTO note_ui_state (noteId, selection, scrollTop) VALUES (?, ?, ?)\n"
        "ON CONFLICT(noteId) DO UPDATE SET selection = COALESCE(excluded.selection, selection),\n"
        "    scrollTop = COALESCE(excluded.scrollTop, scrollTop)",
        {noteID, selectionText, scrollTop});
  });
}

std::vector<FoldEntry> foldState(const AppDatabase& database, std::string_view noteID) {
  auto text = database.pool()->read([&](Database& db) {
    return db.fetchValue<std::string>(
        "SELECT s.foldState FROM note_ui_state s JOIN note n ON n.id = s.noteId\n"
        "WHERE s.noteId = ? AND n.isLocked = 0",
        {noteID});
  });
  if (!text) return {};
  return decodeFoldList(*text).value_or(std::vector<FoldEntry>{});
}

void setFoldState(const AppDatabase& database, std::string_view noteID, std::vector<FoldEntry> entries) {
  if (entries.size() > maximumFoldEntries) entries.resize(maximumFoldEntries);
  std::string text = encodeFoldList(entries);
  database.pool()->write([&](Database& db) {
    auto locked = db.fetchValue<bool>("SELECT isLocked FROM note WHERE id = ?", {noteID});
    if (!locked) return;
    if (*locked) {
      db.execute("DELETE FROM note_ui_state WHERE noteId = ?", {noteID});
      return;
    }
    db.execute(
        "INSERT INTO note_ui_state (noteId, foldState) VALUES (?, ?)\n"
        "ON CONFLICT(noteId) DO UPDATE SET foldState = excluded.foldState",
        {noteID, text});
  });
}

void setReadOnly(Database& db, std::string_view noteID, bool readOnly) {
  auto row = db.fetchOne("SELECT deletedAt FROM note WHERE id = ?", {noteID});
  if (!row || !(*row)[0].isNull()) throw StoreError::noteNotFound(std::string(noteID));
  db.execute("UPDATE note SET isReadOnly = ?, revision = revision + 1 WHERE id = ? AND isReadOnly != ?",
             {readOnly, noteID, readOnly});
}

void setReadOnly(const NoteStore& store, std::string_view noteID, bool readOnly) {
  store.write([&](Database& db) { setReadOnly(db, noteID, readOnly); });
}

}  // namespace EditorState
}  // namespace ravo
