#include "RavoNotesAutomation/Service/NoteRecord.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "RavoNotesAutomation/Service/NoteFields.h"
#include "RavoNotesAutomation/Service/internal/TagNaming.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TagScanner.h"

namespace ravo {
namespace {

constexpr std::size_t statisticsBatchSize = 800;

bool wants(const std::optional<std::set<std::string>>& fields, std::string_view name) {
  return !fields || fields->count(std::string(name)) > 0;
}

std::map<std::string, std::vector<std::string>> loadPins(Database& db) {
  std::map<std::string, std::vector<std::string>> pins;
  db.forEach(
      "SELECT p.noteId, t.displayPath FROM note_pin p JOIN tag t ON t.id = p.tagId\nORDER BY t.pathKey, t.displayPath",
      {}, [&](const Row& row) { pins[row.get<std::string>(0)].push_back(row.get<std::string>(1)); });
  return pins;
}

std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> loadStatistics(const std::vector<Note>& notes,
                                                                                      Database& db) {
  std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> counts;
  for (std::size_t first = 0; first < notes.size(); first += statisticsBatchSize) {
    const std::size_t last = std::min(notes.size(), first + statisticsBatchSize);
    std::string sql = "SELECT noteId, openTodos, doneTodos FROM note_stats WHERE noteId IN (";
    StatementArguments arguments;
    for (std::size_t i = first; i < last; ++i) {
      sql += i == first ? "?" : ",?";
      arguments.emplace_back(notes[i].id);
    }
    sql += ")";
    db.forEach(sql, arguments, [&](const Row& row) {
      counts[row.get<std::string>(0)] = {row.get<std::int64_t>(1), row.get<std::int64_t>(2)};
    });
  }
  return counts;
}

std::unordered_map<std::string, std::string> loadDisplayPaths(Database& db) {
  std::unordered_map<std::string, std::string> paths;
  db.forEach("SELECT pathKey, displayPath FROM tag", {}, [&](const Row& row) {
    auto display = row.get<std::optional<std::string>>(1);
    if (display) paths.emplace(row.get<std::string>(0), std::move(*display));
  });
  return paths;
}

std::vector<std::string> displayTags(const std::vector<std::string>& paths,
                                     const std::unordered_map<std::string, std::string>& displayPaths) {
  std::vector<std::string> tags;
  std::unordered_set<std::string> seen;
  for (const std::string& path : paths) {
    for (const std::string& prefix : TagScanner::ancestorPaths(path)) {
      std::string key = service_detail::tagKey(prefix);
      if (!seen.insert(key).second) continue;
      auto display = displayPaths.find(key);
      tags.push_back(display != displayPaths.end() ? display->second : prefix);
    }
  }
  std::sort(tags.begin(), tags.end(),
            [](const std::string& a, const std::string& b) { return unicode::nfc(a) < unicode::nfc(b); });
  return tags;
}

std::vector<std::string> tokens(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const auto& path : paths) out.push_back(service_detail::tokenOrFallback(path));
  return out;
}

}  // namespace

std::vector<NoteRecord> NoteRecord::load(const std::vector<Note>& notes, Database& db,
                                         const AttachmentExists& attachmentExists,
                                         const std::optional<std::set<std::string>>& fields) {
  const bool wantsTags = wants(fields, "tags");
  const bool wantsAttachments = wants(fields, "attachments");
  const bool wantsPins = wants(fields, "pins");
  const auto pins = wantsPins ? loadPins(db) : std::map<std::string, std::vector<std::string>>{};
  const auto statistics = (wants(fields, "todos") || wants(fields, "done"))
                              ? loadStatistics(notes, db)
                              : std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>>{};
  const auto displayPaths = wantsTags ? loadDisplayPaths(db) : std::unordered_map<std::string, std::string>{};

  std::vector<NoteRecord> records;
  records.reserve(notes.size());
  for (const Note& note : notes) {
    NoteRecord record;
    record.id = note.id;
    record.title = note.title;
    record.locked = note.isLocked;
    record.created = note.createdAt;
    record.modified = note.modifiedAt;
    record.location = note.location;
    if (wantsPins) {
      if (note.isPinnedGlobal) record.pins.push_back(Pin::global());
      if (auto found = pins.find(note.id); found != pins.end()) {
        for (const auto& path : found->second) record.pins.push_back(Pin::tag(path));
      }
    }
    if (auto found = statistics.find(note.id); found != statistics.end()) {
      record.todos = found->second.first;
      record.done = found->second.second;
    }
    const bool parse = !note.isLocked && ((wantsTags && note.text.find('#') != std::string::npos) ||
                                          (wantsAttachments && note.text.find('[') != std::string::npos));
    if (parse) {
      const auto parsed = NoteParser::tagsAndAttachments(note.text);
      if (wantsTags) record.tags = displayTags(parsed.tags, displayPaths);
      if (wantsAttachments) {
        std::unordered_set<std::string> seen;
        for (const auto& attachment : parsed.attachments) {
          if (!seen.insert(attachment.filename).second) continue;
          if (attachmentExists && attachmentExists(attachment.filename, note.id, db)) {
            record.attachments.push_back(attachment.filename);
          }
        }
      }
    }
    if (!note.isLocked) {
      record.length = static_cast<std::int64_t>(note.text.size());
      record.content = note.text;
    }
    records.push_back(std::move(record));
  }
  return records;
}

FieldValue NoteRecord::fieldValue(std::string_view field) const {
  if (field == "id") return FieldValue::string(id);
  if (field == "title") return FieldValue::string(title);
  if (field == "locked") return FieldValue::flag(locked);
  if (field == "tags") return FieldValue::list(tokens(tags));
  if (field == "length") return FieldValue::integer(length);
  if (field == "created") return FieldValue::string(isoTimestamp(created));
  if (field == "modified") return FieldValue::string(isoTimestamp(modified));
  if (field == "pins") {
    std::vector<std::string> items;
    for (const Pin& pin : pins) items.push_back(pin.tagPath ? service_detail::tokenOrFallback(*pin.tagPath) : "global");
    return FieldValue::list(std::move(items));
  }
  if (field == "location") return FieldValue::string(std::string(rawValue(location)));
  if (field == "todos") return FieldValue::integer(todos);
  if (field == "done") return FieldValue::integer(done);
  if (field == "attachments") return FieldValue::list(attachments);
  if (field == "content") return content ? FieldValue::string(*content) : FieldValue::null();
  return FieldValue::null();
}

JSONValue NoteRecord::jsonValue() const {
  auto strings = [](const std::vector<std::string>& items) {
    JSONValue::Array array;
    for (const auto& item : items) array.emplace_back(item);
    return JSONValue(std::move(array));
  };
  JSONValue::Array pinValues;
  for (const Pin& pin : pins) pinValues.emplace_back(pin.tagPath ? *pin.tagPath : std::string("global"));
  return JSONValue(JSONValue::Object{
      {"attachments", strings(attachments)},
      {"created", JSONValue(isoTimestamp(created))},
      {"done", JSONValue(done)},
      {"id", JSONValue(id)},
      {"length", JSONValue(length)},
      {"location", JSONValue(std::string(rawValue(location)))},
      {"locked", JSONValue(locked)},
      {"modified", JSONValue(isoTimestamp(modified))},
      {"pins", JSONValue(std::move(pinValues))},
      {"tags", strings(tags)},
      {"title", JSONValue(title)},
      {"todos", JSONValue(todos)},
  });
}

}  // namespace ravo
