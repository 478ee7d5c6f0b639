#include "RavoNotesAutomation/XCallback/MobileXCallbackDispatcher.h"

#include <set>

#include "RavoNotesAutomation/JSON/JSONValue.h"
#include "RavoNotesAutomation/Service/NoteFields.h"
#include "RavoNotesAutomation/Service/NoteResolution.h"
#include "RavoNotesAutomation/Service/NoteScope.h"
#include "RavoNotesAutomation/Service/NoteSelector.h"
#include "RavoNotesAutomation/XCallback/URLParts.h"
#include "RavoNotesAutomation/XCallback/XCallbackExecutor.h"
#include "RavoNotesAutomation/XCallback/XCallbackRequest.h"
#include "RavoNotesCore/Database/Calendar.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Queries/LibraryQueries.h"
#include "RavoNotesCore/Queries/NoteListing.h"
#include "RavoNotesCore/Search/SearchParser.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Store/TagRewrites.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {
namespace {

using Kind = MobileXCallbackFailure::Kind;

// The items of a URL query between its "&"s, empty ones included.
std::vector<std::string_view> queryItems(std::string_view query) {
  std::vector<std::string_view> items;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    items.push_back(query.substr(0, amp));
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
  }
  return items;
}

MobileXCallbackFailure invalidRequest() {
  return MobileXCallbackFailure(Kind::invalidRequest);
}

const std::set<std::string>& flagNames() {
  static const std::set<std::string> names = {"selected",        "pin",       "clipboard", "edit", "timestamp",
                                              "exclude_trashed", "open_note", "new_line",  "wait"};
  return names;
}

// Schemes a callback may never use: local files, inline data, scripts, and
// this application's own (a callback must not make it act again).
bool refusedCallbackScheme(const std::string& scheme) {
  static const std::set<std::string> refused = {"file", "data", "javascript", "vbscript", "blob", "about"};
  return refused.contains(scheme) || XCallbackRequest::acceptedSchemes().contains(scheme);
}

std::optional<std::string> vettedCallback(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const auto parts = URLParts::split(*value);
  if (!parts || !parts->scheme || parts->scheme->empty()) throw invalidRequest();
  if (refusedCallbackScheme(url::lowercasedASCII(*parts->scheme))) throw invalidRequest();
  if (parts->authority && parts->authority->find('@') != std::string::npos) throw invalidRequest();
  return value;
}

std::string required(const MobileXCallbackRequest& request, const std::string& name) {
  auto value = request.value(name);
  if (!value) throw MobileXCallbackFailure(Kind::missingParameter, name);
  return *value;
}

// The actions that change the library.
const std::set<std::string>& writingActions() {
  static const std::set<std::string> actions = {"create",     "grab-url",   "add-text", "add-file",
                                                "rename-tag", "delete-tag", "trash",    "archive"};
  return actions;
}

std::string jsonText(const JSONValue& value) {
  return value.text(true);
}

void collectPaths(const std::vector<TagNode>& nodes, JSONValue::Array& into) {
  for (const TagNode& node : nodes) {
    into.emplace_back(JSONValue::object({{"name", node.path}}));
    collectPaths(node.children, into);
  }
}

JSONValue tagsOf(std::string_view text) {
  const auto tags = NoteParser::metadata(text).tags;
  return JSONValue(JSONValue::Array(tags.begin(), tags.end()));
}

}  // namespace

// ----- Failures --------------------------------------------------------------

std::string MobileXCallbackFailure::description() const {
  switch (kind) {
    case Kind::missingParameter:
      return "Missing parameter: " + parameter;
    case Kind::invalidRequest:
      return "Invalid request";
    case Kind::unauthorized:
      return "Invalid or missing token";
    case Kind::locked:
      return "Locked";
    case Kind::missingNote:
      return "Note not found";
    case Kind::emptyNote:
      return "Empty note";
    case Kind::missingHeader:
      return "Header not found";
  }
  return "Invalid request";
}

// ----- Requests --------------------------------------------------------------

MobileXCallbackRequest MobileXCallbackRequest::parse(std::string_view text) {
  if (text.size() > maxURLBytes) throw invalidRequest();
  const auto parts = URLParts::split(text);
  if (!parts || !parts->scheme || !XCallbackRequest::acceptedSchemes().contains(url::lowercasedASCII(*parts->scheme))) {
    throw invalidRequest();
  }
  // The authority is the host alone: no user, password or port.
  if (!parts->authority || *parts->authority != XCallbackRequest::host || parts->fragment) throw invalidRequest();

  MobileXCallbackRequest request;
  if (!parts->path.empty()) {
    const auto path = url::percentDecoded(parts->path);
    if (!path) throw invalidRequest();
    request.action = path->substr(1);
  }
  if (parts->query) {
    for (const std::string_view item : queryItems(*parts->query)) {
      if (item.empty()) continue;
      const std::size_t equals = item.find('=');
      const auto name = url::percentDecoded(item.substr(0, equals));
      const auto value = equals == std::string_view::npos ? std::optional<std::string>("")
                                                          : url::percentDecoded(item.substr(equals + 1));
      if (!name || !value) throw invalidRequest();
      if (!request.parameters.emplace(*name, *value).second) throw invalidRequest();
    }
  }
  for (const auto& [name, slot] : {std::pair{"x-success", &request.success}, std::pair{"x-error", &request.failure}}) {
    const auto found = request.parameters.find(name);
    if (found == request.parameters.end()) continue;
    *slot = vettedCallback(found->second);
    request.parameters.erase(found);
  }
  for (const std::string& flag : flagNames()) {
    const auto value = request.raw(flag);
    if (value && *value != "yes" && *value != "no") throw invalidRequest();
  }
  return request;
}

std::optional<std::string> MobileXCallbackRequest::callbackURL(const std::optional<std::string>& url,
                                                               const std::map<std::string, std::string>& values) {
  if (!url) return std::nullopt;
  auto parts = URLParts::split(*url);
  if (!parts) return std::nullopt;
  std::vector<std::string> items;
  if (parts->query) {
    for (const std::string_view item : queryItems(*parts->query)) {
      const auto name = url::percentDecoded(item.substr(0, item.find('=')));
      if (name && values.contains(*name)) continue;
      items.emplace_back(item);
    }
  }
  for (const auto& [key, value] : values) {
    items.push_back(url::percentEncodedUnreserved(key) + "=" + url::percentEncodedUnreserved(value));
  }
  if (items.empty()) {
    parts->query.reset();
  } else {
    std::string query;
    for (const auto& item : items) query += (query.empty() ? "" : "&") + item;
    parts->query = query;
  }
  return parts->joined();
}

std::optional<std::string> MobileXCallbackRequest::value(const std::string& name) const {
  auto found = raw(name);
  if (found && found->empty()) return std::nullopt;
  return found;
}

std::optional<std::string> MobileXCallbackRequest::raw(const std::string& name) const {
  const auto found = parameters.find(name);
  if (found == parameters.end()) return std::nullopt;
  return found->second;
}

bool MobileXCallbackRequest::flag(const std::string& name) const {
  return raw(name) == "yes";
}

// ----- Dispatch --------------------------------------------------------------

MobileXCallbackDispatcher::MobileXCallbackDispatcher(AppDatabase database, std::shared_ptr<const NoteStore> store,
                                                     AutomationContext context, AccessGate canAccess)
    : database_(std::move(database)),
      store_(std::move(store)),
      context_(std::move(context)),
      canAccess_(std::move(canAccess)) {}

bool MobileXCallbackDispatcher::writes(const MobileXCallbackRequest& request) {
  return writingActions().contains(request.action) || (request.action == "open-note" && request.flag("pin"));
}

bool MobileXCallbackDispatcher::authorize(const MobileXCallbackRequest& request,
                                          const std::optional<std::string>& token) const {
  if (const auto given = request.raw("token")) {
    if (token && XCallbackExecutor::tokensMatch(*given, *token)) return true;
    throw MobileXCallbackFailure(Kind::unauthorized);
  }
  if (request.flag("selected") || request.action == "tags" || writes(request)) {
    throw MobileXCallbackFailure(Kind::unauthorized);
  }
  return false;
}

MobileXCallbackResult MobileXCallbackDispatcher::dispatch(const MobileXCallbackRequest& request,
                                                          const std::optional<std::string>& token,
                                                          const std::optional<std::string>& selectedNoteID,
                                                          const std::optional<std::string>& clipboard) {
  const bool tokenValid = authorize(request, token);
  if (canAccess_ && !canAccess_()) throw MobileXCallbackFailure(Kind::locked);
  const std::string& action = request.action;
  if (action == "open-note") return openNote(request, tokenValid, selectedNoteID);
  if (action == "tags") return listTags();
  if (action == "open-tag" || action == "search" || action == "untagged" || action == "todo" || action == "today" ||
      action == "locked") {
    return showList(request, tokenValid);
  }
  if (action == "rename-tag" || action == "delete-tag") return rewriteTag(request);
  if (action == "trash" || action == "archive") return move(request, selectedNoteID);
  if (action == "open-workspace") {
    MobileXCallbackResult result;
    result.workspace = required(request, "name");
    result.changesWorkspace = true;
    return result;
  }
  if (action == "close-workspace") {
    MobileXCallbackResult result;
    result.changesWorkspace = true;
    return result;
  }
  if (action == "create" || action == "grab-url") return create(request, clipboard);
  if (action == "add-text" || action == "add-file") return addText(request, tokenValid, selectedNoteID, clipboard);
  throw invalidRequest();
}

// ----- Notes -----------------------------------------------------------------

Note MobileXCallbackDispatcher::targetNote(const MobileXCallbackRequest& request,
                                           const std::optional<std::string>& selectedNoteID) const {
  std::optional<std::string> id;
  if (request.flag("selected")) {
    if (!selectedNoteID || selectedNoteID->empty()) throw MobileXCallbackFailure(Kind::missingNote);
    id = selectedNoteID;
  } else {
    id = request.value("id");
  }
  if (id) {
    const Note note =
        database_.pool()->read([&](Database& db) { return resolveNote(NoteSelector::byId(*id), NoteScope{}, db); });
    if (note.isLocked) throw MobileXCallbackFailure(Kind::locked);
    if (request.flag("exclude_trashed") && note.location == NoteLocation::trash) {
      throw MobileXCallbackFailure(Kind::missingNote);
    }
    return note;
  }
  const std::string title = required(request, "title");
  std::string sql = "SELECT id FROM note WHERE titleKey = ? AND deletedAt IS NULL";
  if (request.flag("exclude_trashed")) sql += " AND location != 'trash'";
  sql += " ORDER BY modifiedAt DESC, id DESC LIMIT 1";
  const auto found =
      database_.pool()->read([&](Database& db) { return db.fetchValue<std::string>(sql, {TitleKey::make(title)}); });
  const std::optional<Note> note = found ? store_->note(*found) : std::nullopt;
  if (!note) throw MobileXCallbackFailure(Kind::missingNote);
  if (note->isLocked) throw MobileXCallbackFailure(Kind::locked);
  return *note;
}

std::map<std::string, std::string> MobileXCallbackDispatcher::noteValues(const Note& note, bool tokenValid) const {
  if (!tokenValid) return {};
  return {
      {"note", note.text},
      {"identifier", note.id},
      {"title", note.title},
      {"tags", jsonText(tagsOf(note.text))},
      {"is_trashed", note.location == NoteLocation::trash ? "yes" : "no"},
      {"modificationDate", isoTimestamp(note.modifiedAt)},
      {"creationDate", isoTimestamp(note.createdAt)},
  };
}

MobileXCallbackResult MobileXCallbackDispatcher::openNote(const MobileXCallbackRequest& request, bool tokenValid,
                                                          const std::optional<std::string>& selectedNoteID) {
  const Note note = targetNote(request, selectedNoteID);
  if (request.flag("pin")) store_->setPinned({note.id}, true, std::nullopt);
  MobileXCallbackResult result;
  result.values = noteValues(store_->note(note.id).value_or(note), tokenValid);
  if (request.raw("open_note") != "no") result.noteID = note.id;
  result.header = request.raw("header");
  result.find = request.raw("search");
  result.edit = request.flag("edit");
  return result;
}

// ----- Lists -----------------------------------------------------------------

std::vector<NoteListItem> MobileXCallbackDispatcher::listItems(const SidebarScope& scope,
                                                               const std::string& query) const {
  const Calendar calendar = Calendar::inTimeZone(context_.calendar).value_or(Calendar::utc());
  const auto now = context_.now();
  std::vector<NoteListItem> items = database_.pool()->read([&](Database& db) {
    NoteListingRequest listing = scopeListingRequest(scope, NoteSort::modifiedDescending, now, calendar);
    if (!query.empty()) listing.search = ListingSearch{SearchParser::parse(query, context_.locale), now, calendar};
    return noteListItems(fetchNoteListing(listing, db));
  });
  std::erase_if(items, [](const NoteListItem& item) { return item.isLocked; });
  return items;
}

std::string MobileXCallbackDispatcher::listJSON(const std::vector<NoteListItem>& items) const {
  JSONValue::Array entries;
  for (const NoteListItem& item : items) {
    const std::optional<Note> note = store_->note(item.id);
    entries.push_back(JSONValue::object({
        {"creationDate", isoTimestamp(item.createdAt)},
        {"identifier", item.id},
        {"modificationDate", isoTimestamp(item.modifiedAt)},
        {"pin", item.isPinned},
        {"tags", note ? tagsOf(note->text) : JSONValue(JSONValue::Array{})},
        {"title", item.title},
    }));
  }
  return jsonText(JSONValue(std::move(entries)));
}

MobileXCallbackResult MobileXCallbackDispatcher::showList(const MobileXCallbackRequest& request, bool tokenValid) {
  const std::string& action = request.action;
  const std::string search = request.raw("search").value_or("");
  MobileXCallbackResult result;
  if (action == "open-tag") {
    const std::string names = required(request, "name");
    std::vector<std::string> tags;
    std::size_t start = 0;
    while (start <= names.size()) {
      const std::size_t comma = std::min(names.find(',', start), names.size());
      if (comma > start) tags.push_back(NoteTextEdits::tagToken(names.substr(start, comma - start)).name);
      start = comma + 1;
    }
    if (tags.empty()) throw invalidRequest();
    if (tags.size() == 1) {
      result.scope = SidebarScope::tag(tags.front());
      result.query = search;
    } else {
      std::string query;
      for (const auto& tag : tags) query += (query.empty() ? "" : " or ") + ("#" + tag + "#");
      result.scope = SidebarScope::notes();
      result.query = query;
    }
  } else if (action == "search") {
    const auto tag = request.raw("tag");
    result.scope = tag ? SidebarScope::tag(*tag) : SidebarScope::notes();
    result.query = request.raw("term").value_or("");
  } else {
    result.scope = action == "untagged" ? SidebarScope::untagged()
                   : action == "todo"   ? SidebarScope::todo()
                   : action == "today"  ? SidebarScope::today()
                                        : SidebarScope::locked();
    result.query = search;
  }
  if (tokenValid && action != "locked") result.values["notes"] = listJSON(listItems(*result.scope, *result.query));
  return result;
}

MobileXCallbackResult MobileXCallbackDispatcher::listTags() {
  const auto tree = database_.pool()->read([](Database& db) { return LibraryQueries::tagTree(std::nullopt, db); });
  JSONValue::Array names;
  collectPaths(tree, names);
  MobileXCallbackResult result;
  result.values["tags"] = jsonText(JSONValue(std::move(names)));
  return result;
}

// ----- Tags and moves --------------------------------------------------------

bool MobileXCallbackDispatcher::hasLockedNotes(const std::string& tagName) const {
  const std::string key = LibraryQueries::tagKey(tagName);
  return database_.pool()->read([&](Database& db) {
    return db.fetchValue<std::int64_t>(
                 "SELECT EXISTS (SELECT 1 FROM note n JOIN note_tag nt ON nt.noteId = n.id JOIN tag t ON t.id = "
                 "nt.tagId "
                 "WHERE n.deletedAt IS NULL AND n.isLocked = 1 "
                 "AND (t.pathKey = ?1 OR substr(t.pathKey, 1, length(?1) + 1) = ?1 || '/'))",
                 {key})
               .value_or(0) != 0;
  });
}

MobileXCallbackResult MobileXCallbackDispatcher::rewriteTag(const MobileXCallbackRequest& request) {
  const std::string name = required(request, "name");
  if (hasLockedNotes(name)) throw MobileXCallbackFailure(Kind::locked);
  MobileXCallbackResult result;
  if (request.action == "delete-tag") {
    result.tagRewrite = TagRewrites(*store_).deleteTag(name, context_.now(), false);
    result.deletedTag = name;
    return result;
  }
  const std::string target = NoteTextEdits::tagToken(required(request, "new_name")).name;
  result.tagRewrite = TagRewrites(*store_).renameTag(name, target, context_.now(), false);
  result.renamedTagFrom = name;
  result.renamedTagTo = target;
  return result;
}

MobileXCallbackResult MobileXCallbackDispatcher::move(const MobileXCallbackRequest& request,
                                                      const std::optional<std::string>& selectedNoteID) {
  std::vector<std::string> ids;
  if (request.value("id")) {
    ids.push_back(targetNote(request, selectedNoteID).id);
  } else {
    for (const NoteListItem& item : listItems(SidebarScope::notes(), required(request, "search"))) {
      ids.push_back(item.id);
    }
  }
  MobileXCallbackResult result;
  if (request.action == "trash") {
    if (!ids.empty()) store_->trash(ids, context_.now());
    result.scope = SidebarScope::trash();
  } else {
    if (!ids.empty()) store_->archive(ids, context_.now());
    result.scope = SidebarScope::archive();
  }
  return result;
}

}  // namespace ravo
