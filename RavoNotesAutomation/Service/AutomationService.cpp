#include "RavoNotesAutomation/Service/AutomationService.h"

#include "RavoNotesAutomation/Engine/EditEngine.h"
#include "RavoNotesAutomation/Service/InputLimits.h"
#include "RavoNotesAutomation/Service/NoteResolution.h"
#include "RavoNotesAutomation/Service/StoreNoteWriter.h"
#include "RavoNotesAutomation/Service/TagNaming.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabaseError.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {
namespace {

constexpr int sqliteBusy = 5;

AutomationError outOfScope(std::string message) {
  return AutomationError(ErrorCode::outOfScope, std::move(message));
}

bool sameText(const std::string& a, const std::string& b) {
  return a == b || unicode::nfc(a) == unicode::nfc(b);
}

StatementArguments withScopeArguments(StatementArguments arguments, const NoteScope::Filter& filter) {
  for (const auto& argument : filter.arguments) arguments.emplace_back(argument);
  return arguments;
}

bool noteInScope(Database& db, const std::string& id, const NoteScope::Filter& filter) {
  return db
      .fetchValue<bool>("SELECT EXISTS (SELECT 1 FROM note n WHERE n.id = ? AND (" + filter.condition + "))",
                        withScopeArguments({id}, filter))
      .value_or(false);
}

std::string tagUsedOutsideMessage(const std::string& path) {
  return "The tag " + service_detail::tokenOrFallback(path) + " is used by notes outside this server's scope";
}

}  // namespace

JSONValue MutationResult::changedFields() const {
  return EditEngine::changedFields(before.jsonValue(), after.jsonValue());
}

AutomationService::AutomationService(AppDatabase database, std::shared_ptr<NoteWriter> writer,
                                     AutomationContext context, NoteScope scope,
                                     NoteRecord::AttachmentExists attachmentExists)
    : database_(std::move(database)),
      writer_(std::move(writer)),
      context_(std::move(context)),
      scope_(std::move(scope)),
      attachmentExists_(std::move(attachmentExists)) {}

std::vector<NoteRecord> AutomationService::loadRecords(const std::vector<Note>& notes, Database& db) const {
  return NoteRecord::load(notes, db, attachmentExists_);
}

WriteGuard AutomationService::guardFor(WriteScope writeScope) const {
  if (!scope_.isActive()) return nullptr;
  return
      [this, writeScope = std::move(writeScope)](Database& db, WriteStage stage) { scopeGuard(db, stage, writeScope); };
}

MutationResult AutomationService::modifyNote(const NoteSelector& selector, bool preservingModifiedDate,
                                             const Check& check, const std::function<void()>& afterWrite,
                                             const Apply& apply) {
  return modifyNote(
      selector, preservingModifiedDate, check, afterWrite,
      ApplyInWrite([&](const Note& note, const NoteSections& sections, Database&) { return apply(note, sections); }));
}

MutationResult AutomationService::modifyNote(const NoteSelector& selector, bool preservingModifiedDate,
                                             const Check& check, const std::function<void()>& afterWrite,
                                             const ApplyInWrite& apply) {
  // Only the id is settled beforehand (a title names the note as it is now).
  // The checks and the new text are worked out inside the write, from the text
  // stored then: a writer that got in first is built upon, never a conflict.
  const std::string id = read([&](Database& db) {
    Note resolved = resolveNote(selector, scope_, db);
    if (check) check(resolved);
    ensureWritable(resolved);
    return resolved.id;
  });
  if (beforeCommit) beforeCommit(0);
  WriteScope writeScope;
  writeScope.noteIds = {id};
  writeScope.scope = scope_;
  const WriteGuard guard = guardFor(std::move(writeScope));
  std::optional<NoteRecord> before;
  bool changed = false;
  Note updated;
  try {
    updated = writer_->changeText(
        id,
        [&](const Note&, Database& db) -> std::optional<std::string> {
          const Note stored = resolveNote(NoteSelector::byId(id), scope_, db);
          if (check) check(stored);
          ensureWritable(stored);
          before = loadRecords({stored}, db).front();
          std::string text = TextNormalization::normalizeLineEndings(apply(stored, NoteSections(stored.text), db));
          changed = !sameText(text, stored.text);
          if (!changed) return std::nullopt;
          return text;
        },
        context_.now(), preservingModifiedDate, guard);
  } catch (...) {
    throw fromWriteError(std::current_exception());
  }
  if (!changed) return {*before, *before};
  if (afterWrite) afterWrite();
  return {*before, recordAfterWrite(updated, true)};
}

NoteRecord AutomationService::recordAfterWrite(const Note& note, bool committedWrite) {
  if (committedWrite && afterCommit) afterCommit();
  try {
    return database_.pool()->read([&](Database& db) {
      if (!includesNote(scope_, note.id, db)) throw outOfScope("Note is outside this server's scope: " + note.id);
      return loadRecords({note}, db).front();
    });
  } catch (...) {
    AutomationError error = fromReadError(std::current_exception());
    throw committedWrite ? committed(error) : error;
  }
}

NoteRecord AutomationService::recordAfterWrite(const std::string& id, bool committedWrite) {
  if (committedWrite && afterCommit) afterCommit();
  try {
    return database_.pool()->read([&](Database& db) {
      auto row = db.fetchOne("SELECT n.* FROM note n WHERE n.id = ?", {id});
      if (!row) throw AutomationError(ErrorCode::noteNotFound, "Note not found: " + InputLimits::echoed(id));
      const Note note = Note::fromRow(*row);
      if (!includesNote(scope_, note.id, db)) throw outOfScope("Note is outside this server's scope: " + note.id);
      return loadRecords({note}, db).front();
    });
  } catch (...) {
    AutomationError error = fromReadError(std::current_exception());
    throw committedWrite ? committed(error) : error;
  }
}

void AutomationService::scopeGuard(Database& db, WriteStage stage, const WriteScope& writeScope) const {
  if (!writeScope.scope.isActive()) return;
  const NoteScope::Filter filter = writeScope.scope.sqlFilter("n");
  if (stage == WriteStage::begin) {
    if (writeScope.creating) {
      const auto highest = db.fetchValue<std::int64_t>("SELECT COALESCE(MAX(rowid), 0) FROM note").value_or(0);
      std::lock_guard<std::mutex> hold(writeScope.mark->lock);
      writeScope.mark->stored = highest;
    }
    std::vector<std::string> ids;
    if (writeScope.referencedNoteId) ids.push_back(*writeScope.referencedNoteId);
    ids.insert(ids.end(), writeScope.noteIds.begin(), writeScope.noteIds.end());
    for (const auto& id : ids) {
      if (!noteInScope(db, id, filter)) throw outOfScope("Note is outside this server's scope: " + id);
    }
    for (const auto& [key, path] : writeScope.scopeTags) {
      const bool usedOutside = db.fetchValue<bool>(
                                     "SELECT EXISTS (SELECT 1 FROM note n JOIN note_tag nt ON nt.noteId = n.id\n"
                                     "    JOIN tag t ON t.id = nt.tagId WHERE t.pathKey = ? AND NOT (" +
                                         filter.condition + "))",
                                     withScopeArguments({key}, filter))
                                   .value_or(false);
      if (usedOutside) throw outOfScope(tagUsedOutsideMessage(path));
    }
    if (writeScope.subtree) {
      const std::string prefix = writeScope.subtree->first + "/";
      const bool hidden =
          db.fetchValue<bool>(
                "SELECT EXISTS (SELECT 1 FROM tag t WHERE substr(t.pathKey, 1, ?) = ?\n"
                "    AND NOT EXISTS (SELECT 1 FROM note_tag hnt JOIN note n ON n.id = hnt.noteId\n"
                "        WHERE hnt.tagId = t.id AND (" +
                    filter.condition + ")))",
                withScopeArguments({static_cast<std::int64_t>(unicode::scalarCount(prefix)), prefix}, filter))
              .value_or(false);
      if (hidden) throw outOfScope(tagUsedOutsideMessage(writeScope.subtree->second));
    }
    return;
  }
  for (const auto& id : writeScope.noteIds) {
    if (!noteInScope(db, id, filter)) throw outOfScope("The change would move the note out of this server's scope");
  }
  if (writeScope.creating) {
    std::int64_t stored = 0;
    {
      std::lock_guard<std::mutex> hold(writeScope.mark->lock);
      stored = writeScope.mark->stored.value_or(0);
    }
    for (const auto& id : db.fetchValues<std::string>("SELECT id FROM note WHERE rowid > ?", {stored})) {
      if (!noteInScope(db, id, filter)) throw outOfScope("The new note would be outside this server's scope");
    }
  }
}

AutomationError AutomationService::committed(const AutomationError& error) {
  if (error.code == ErrorCode::outOfScope) {
    static const AutomationError savedOutOfScope(
        ErrorCode::outOfScope, "The change was saved, but the note is now outside this server's scope",
        JSONValue(JSONValue::Object{{"committed", JSONValue(true)}}));
    return savedOutOfScope;
  }
  JSONValue::Object members;
  if (error.details && error.details->objectValue()) {
    for (const auto& member : *error.details->objectValue()) {
      if (member.first != "committed") members.push_back(member);
    }
  }
  members.emplace_back("committed", JSONValue(true));
  return AutomationError(error.code, error.message, JSONValue(std::move(members)));
}

AutomationError AutomationService::fromWriteError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AutomationError& e) {
    return e;
  } catch (const StoreError& e) {
    return fromStoreError(e);
  } catch (const DatabaseError& e) {
    if (e.isReadOnly()) return libraryReadOnlyError();
    if (e.kind == DatabaseError::Kind::sqlite && e.primaryResultCode() == sqliteBusy) {
      return AutomationError(ErrorCode::busy, "The library is busy. Try again in a moment.");
    }
  } catch (...) {
  }
  return AutomationError(ErrorCode::internal, "The library could not be written: " + describe(error));
}

}  // namespace ravo
