#include "RavoNotesAutomation/Service/NoteRecord.h"

#include "RavoNotesAutomation/Service/NoteFields.h"
#include "RavoNotesAutomation/Service/TagNaming.h"

namespace ravo {
namespace {

bool wants(const std::optional<std::set<std::string>>& fields, std::string_view name) {
  return !fields || fields->count(std::string(name)) > 0;
}

std::vector<std::string> tokens(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const auto& path : paths) out.push_back(service_detail::tokenOrFallback(path));
  return out;
}

}  // namespace

ListingFields NoteRecord::listingFields(const std::optional<std::set<std::string>>& fields) {
  ListingFields listing;
  listing.text = wants(fields, "content");
  listing.length = wants(fields, "length");
  listing.tags = wants(fields, "tags");
  listing.pins = wants(fields, "pins");
  listing.todos = wants(fields, "todos") || wants(fields, "done");
  listing.attachments = wants(fields, "attachments");
  return listing;
}

NoteRecord NoteRecord::fromListing(NoteListingRow row) {
  NoteRecord record;
  record.id = std::move(row.id);
  record.title = std::move(row.title);
  record.locked = row.isLocked;
  record.tags = std::move(row.tags);
  record.length = row.length;
  record.created = row.createdAt;
  record.modified = row.modifiedAt;
  if (row.isPinnedGlobal) record.pins.push_back(Pin::global());
  for (std::string& path : row.pinTags) record.pins.push_back(Pin::tag(std::move(path)));
  record.location = row.location;
  record.todos = row.openTodos;
  record.done = row.doneTodos;
  record.attachments = std::move(row.attachments);
  record.content = std::move(row.text);
  return record;
}

std::vector<NoteRecord> NoteRecord::load(const std::vector<Note>& notes, Database& db,
                                         const AttachmentExists& attachmentExists,
                                         const std::optional<std::set<std::string>>& fields) {
  ListingFields listing = listingFields(fields);
  // The content and length are always filled; callers decide what to show.
  listing.text = true;
  listing.length = true;
  std::vector<NoteRecord> records;
  records.reserve(notes.size());
  for (NoteListingRow& row : listingRows(notes, listing, attachmentExists, db)) {
    records.push_back(fromListing(std::move(row)));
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
