#include "RavoNotesAutomation/Service/NoteMetadataWrites.h"

#include <algorithm>

#include "RavoNotesAutomation/Service/NoteResolution.h"
#include "RavoNotesAutomation/Service/TagNames.h"
#include "RavoNotesAutomation/Service/TagNaming.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Settings/Settings.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {
namespace {

struct NoteAndRecord {
  Note note;
  NoteRecord record;
};

// Resolves the note under the scope, applies the write rule and loads its record.
NoteAndRecord readNote(AutomationService& service, const NoteSelector& selector, bool allowReadOnly) {
  return service.read([&](Database& db) {
    Note note = resolveNote(selector, service.scope(), db);
    if (allowReadOnly) {
      if (note.isLocked) throw AutomationError(ErrorCode::noteLocked, "Note is locked: " + note.id);
    } else {
      ensureWritable(note);
    }
    NoteRecord record = NoteRecord::load({note}, db, service.attachmentExists()).front();
    return NoteAndRecord{std::move(note), std::move(record)};
  });
}

WriteGuard noteGuard(const AutomationService& service, const std::string& noteId) {
  if (!service.scope().isActive()) return nullptr;
  WriteScope writeScope;
  writeScope.noteIds = {noteId};
  writeScope.scope = service.scope();
  return [&service, writeScope](Database& db, WriteStage stage) { service.scopeGuard(db, stage, writeScope); };
}

template <class Body>
void runWrite(Body&& body) {
  try {
    body();
  } catch (...) {
    throw AutomationService::fromWriteError(std::current_exception());
  }
}

std::string token(const std::string& path) {
  return service_detail::tokenOrFallback(path);
}

struct TagFacts {
  bool sourceExists = false;
  bool targetExists = false;
  bool lockedNoteUsesSource = false;
};

TagFacts tagFacts(AutomationService& service, const std::string& sourceKey, const std::string& targetKey) {
  return service.read([&](Database& db) {
    std::vector<std::string> keys;
    if (service.scope().isActive()) {
      const auto filter = service.scope().sqlFilter("n");
      StatementArguments arguments;
      for (const auto& argument : filter.arguments) arguments.emplace_back(argument);
      keys = db.fetchValues<std::string>(
          "SELECT DISTINCT t.pathKey FROM tag t JOIN note_tag vnt ON vnt.tagId = t.id\n"
          "JOIN note n ON n.id = vnt.noteId WHERE (" +
              filter.condition + ")",
          arguments);
    } else {
      keys = db.fetchValues<std::string>("SELECT pathKey FROM tag");
    }
    TagFacts facts;
    for (const auto& key : keys) {
      if (key == sourceKey || key.starts_with(sourceKey + "/")) facts.sourceExists = true;
      if (key == targetKey) facts.targetExists = true;
    }
    facts.lockedNoteUsesSource = db.fetchValue<bool>(
                                       "SELECT EXISTS (SELECT 1 FROM note n JOIN note_tag nt ON nt.noteId = n.id\n"
                                       "    JOIN tag t ON t.id = nt.tagId WHERE n.isLocked AND t.pathKey = ?)",
                                       {sourceKey})
                                     .value_or(false);
    return facts;
  });
}

// The checks of an active scope before a tag is renamed or deleted.
void checkScopeForTagChange(AutomationService& service, const std::vector<std::pair<std::string, std::string>>& tags,
                            const std::pair<std::string, std::string>& subtree) {
  const NoteScope& scope = service.scope();
  if (!scope.isActive()) return;
  scope.checkTagChange(tags);
  service.read([&](Database& db) {
    const auto filter = scope.sqlFilter("n");
    for (const auto& [key, path] : tags) {
      StatementArguments arguments{key};
      for (const auto& argument : filter.arguments) arguments.emplace_back(argument);
      const bool usedOutside = db.fetchValue<bool>(
                                     "SELECT EXISTS (SELECT 1 FROM note n JOIN note_tag nt ON nt.noteId = n.id\n"
                                     "    JOIN tag t ON t.id = nt.tagId WHERE t.pathKey = ? AND NOT (" +
                                         filter.condition + "))",
                                     arguments)
                                   .value_or(false);
      if (usedOutside) {
        throw AutomationError(ErrorCode::outOfScope,
                              "The tag " + token(path) + " is used by notes outside this server's scope");
      }
    }
    checkTagUsedOnlyInScope(scope, subtree.first, subtree.second, db);
    return 0;
  });
}

WriteGuard tagGuard(const AutomationService& service, std::vector<std::pair<std::string, std::string>> tags,
                    std::pair<std::string, std::string> subtree) {
  if (!service.scope().isActive()) return nullptr;
  WriteScope writeScope;
  writeScope.scope = service.scope();
  writeScope.scopeTags = std::move(tags);
  writeScope.subtree = std::move(subtree);
  return [&service, writeScope](Database& db, WriteStage stage) { service.scopeGuard(db, stage, writeScope); };
}

}  // namespace

MutationResult updateTags(AutomationService& service, const NoteSelector& selector,
                          const std::vector<std::string>& names, const TagOperation& operation) {
  if (names.empty()) throw AutomationError(ErrorCode::usage, "At least one tag is required");
  std::vector<std::string> paths;
  for (const auto& name : names) paths.push_back(validatedTagName(name));
  const NoteAndRecord current = readNote(service, selector, false);
  TagPosition tagPosition = TagPosition::bottom;
  runWrite([&] { tagPosition = Settings(service.database()).tagPosition(); });
  if (service.beforeCommit) service.beforeCommit(0);
  runWrite([&] { operation(paths, current.note.id, tagPosition, noteGuard(service, current.note.id)); });
  return {current.record, service.recordAfterWrite(current.note.id, true)};
}

MutationResult updatePins(AutomationService& service, NoteWriter& writer, const NoteSelector& selector,
                          const std::vector<std::string>& targets, bool pinned) {
  if (targets.empty()) throw AutomationError(ErrorCode::usage, "At least one pin target is required");
  bool global = false;
  std::vector<std::string> paths;
  for (const auto& target : targets) {
    if (unicode::lowercased(unicode::trimmed(target)) == "global") {
      global = true;
      continue;
    }
    try {
      paths.push_back(validatedTagName(target));
    } catch (const AutomationError&) {
      throw AutomationError(ErrorCode::tagNotFound, "Tag not found: " + target);
    }
  }
  const NoteAndRecord current = readNote(service, selector, true);
  service.read([&](Database& db) {
    const auto filter = service.scope().sqlFilter("n");
    for (const auto& path : paths) {
      const std::string key = service_detail::tagKey(path);
      std::optional<std::string> tagId;
      if (service.scope().isActive()) {
        StatementArguments arguments{key};
        for (const auto& argument : filter.arguments) arguments.emplace_back(argument);
        tagId = db.fetchValue<std::string>(
            "SELECT t.id FROM tag t WHERE t.pathKey = ? AND EXISTS (\n"
            "    SELECT 1 FROM note_tag vnt JOIN note n ON n.id = vnt.noteId\n"
            "    WHERE vnt.tagId = t.id AND (" +
                filter.condition + "))",
            arguments);
      } else {
        tagId = db.fetchValue<std::string>("SELECT id FROM tag WHERE pathKey = ?", {key});
      }
      if (!tagId) throw AutomationError(ErrorCode::tagNotFound, "Tag not found: " + token(path));
      if (pinned && !db.fetchValue<bool>("SELECT EXISTS (SELECT 1 FROM note_tag WHERE noteId = ? AND tagId = ?)",
                                         {current.note.id, *tagId})
                         .value_or(false)) {
        throw AutomationError(ErrorCode::tagNotFound, "Note is not tagged " + token(path));
      }
    }
    return 0;
  });
  if (service.beforeCommit) service.beforeCommit(0);
  runWrite([&] { writer.setPins(current.note.id, pinned, paths, global, noteGuard(service, current.note.id)); });
  return {current.record, service.recordAfterWrite(current.note.id, true)};
}

MutationResult moveNote(AutomationService& service, const NoteSelector& selector, NoteLocation target,
                        const MoveOperation& operation) {
  const NoteAndRecord current = readNote(service, selector, true);
  if (current.note.location == target) return {current.record, current.record};
  if (service.beforeCommit) service.beforeCommit(0);
  runWrite([&] { operation(current.note.id, noteGuard(service, current.note.id)); });
  return {current.record, service.recordAfterWrite(current.note.id, true)};
}

std::int64_t renameTag(AutomationService& service, NoteWriter& writer, const std::string& source,
                       const std::string& target, bool force) {
  // Plain names rather than a structured binding: the lambda below captures them.
  const auto paths = validateTagRename(source, target);
  const std::string& sourcePath = paths.first;
  const std::string& targetPath = paths.second;
  const std::string sourceKey = service_detail::tagKey(sourcePath);
  const std::string targetKey = service_detail::tagKey(targetPath);
  checkScopeForTagChange(service, {{sourceKey, sourcePath}, {targetKey, targetPath}}, {sourceKey, sourcePath});
  const TagFacts facts = tagFacts(service, sourceKey, targetKey);
  if (!facts.sourceExists) return 0;
  if (facts.targetExists && targetKey != sourceKey && !force) {
    throw AutomationError(ErrorCode::tagExists, "Tag already exists: " + token(targetPath) + ". Use --force to merge.");
  }
  if (facts.lockedNoteUsesSource) {
    throw AutomationError(ErrorCode::lockedNotes, "A locked note uses this tag. Unlock it in Ravo Notes first.");
  }
  if (service.beforeCommit) service.beforeCommit(0);
  std::optional<std::vector<std::string>> changed;
  runWrite([&] {
    changed = writer.renameTag(
        sourcePath, targetPath, service.context().now(),
        tagGuard(service, {{sourceKey, sourcePath}, {targetKey, targetPath}}, {sourceKey, sourcePath}));
  });
  return changed ? static_cast<std::int64_t>(changed->size()) : 0;
}

std::int64_t deleteTag(AutomationService& service, NoteWriter& writer, const std::string& name) {
  const std::string path = validatedTagName(name);
  const std::string key = service_detail::tagKey(path);
  checkScopeForTagChange(service, {{key, path}}, {key, path});
  const TagFacts facts = tagFacts(service, key, key);
  if (!facts.sourceExists) return 0;
  if (facts.lockedNoteUsesSource) {
    throw AutomationError(ErrorCode::lockedNotes, "A locked note uses this tag. Unlock it in Ravo Notes first.");
  }
  if (service.beforeCommit) service.beforeCommit(0);
  std::optional<std::vector<std::string>> changed;
  runWrite([&] {
    changed = writer.deleteTag(path, service.context().now(), tagGuard(service, {{key, path}}, {key, path}));
  });
  return changed ? static_cast<std::int64_t>(changed->size()) : 0;
}

}  // namespace ravo
