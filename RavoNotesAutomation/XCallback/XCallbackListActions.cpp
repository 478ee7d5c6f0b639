// The x-callback actions on tags and note lists: tags, open-tag, rename-tag,
// delete-tag, trash, archive, untagged, todo, today and search.
#include <set>

#include "RavoNotesAutomation/Service/NoteFields.h"
#include "RavoNotesAutomation/Service/NoteMetadataWrites.h"
#include "RavoNotesAutomation/Service/TagNames.h"
#include "RavoNotesAutomation/XCallback/XCallbackExecutor.h"
#include "RavoNotesAutomation/XCallback/internal/ExecutorSupport.h"
#include "RavoNotesCore/Database/Calendar.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Queries/LibraryQueries.h"
#include "RavoNotesCore/Queries/NoteListing.h"
#include "RavoNotesCore/Search/SearchParser.h"
#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo {

using xcallback_detail::failing;

namespace {

const XCallbackFailure missingToken(4, "Invalid or missing token");

void collectPaths(const std::vector<TagNode>& nodes, JSONValue::Array& into) {
  for (const TagNode& node : nodes) {
    into.emplace_back(JSONValue::object({{"name", node.path}}));
    collectPaths(node.children, into);
  }
}

Calendar calendarOf(const AutomationContext& context) {
  return Calendar::inTimeZone(context.calendar).value_or(Calendar::utc());
}

}  // namespace

XCallbackOutcome XCallbackExecutor::listTags(const XCallbackRequest& request) {
  if (!authorize(request)) throw missingToken;
  const std::vector<TagNode> tree =
      failing([&] { return service_.read([&](Database& db) { return LibraryQueries::tagTree(std::nullopt, db); }); });
  JSONValue::Array names;
  collectPaths(tree, names);
  return {.ui = xcallbackUI::None{}, .success = XCallbackPairs{{"tags", JSONValue(std::move(names)).text(false)}}};
}

XCallbackOutcome XCallbackExecutor::openTag(const XCallbackRequest& request) {
  const auto name = request.value("name");
  if (!name) throw XCallbackFailure(1, "name is required");
  const std::vector<std::string> tags = failing([&] { return parseTagList(name); });
  if (tags.empty()) throw XCallbackFailure(1, "name is required");
  const bool authorized = authorize(request);
  XCallbackOutcome outcome{.ui = selectIntent(request, SidebarScope::tag(tags.front()), std::nullopt),
                           .success = XCallbackPairs{}};
  if (!authorized) return outcome;
  const NoteSort sort = noteSort();
  const Calendar calendar = calendarOf(context_);
  const std::vector<NoteListItem> items = failing([&] {
    return service_.read([&](Database& db) {
      std::vector<NoteListItem> all;
      for (const std::string& tag : tags) {
        auto found = noteListItems(
            fetchNoteListing(scopeListingRequest(SidebarScope::tag(tag), sort, context_.now(), calendar), db));
        all.insert(all.end(), found.begin(), found.end());
      }
      return all;
    });
  });
  outcome.success->emplace_back("notes", notesJSON(items, false));
  return outcome;
}

XCallbackOutcome XCallbackExecutor::renameTag(const XCallbackRequest& request) {
  if (!authorize(request)) throw missingToken;
  const auto name = request.value("name");
  const auto newName = request.value("new_name");
  if (!name || !newName) throw XCallbackFailure(1, "name and new_name are required");
  failing([&] { (void)ravo::renameTag(service_, *library_.store, *name, *newName, false); });
  return {.ui = xcallbackUI::None{}, .success = XCallbackPairs{}};
}

XCallbackOutcome XCallbackExecutor::deleteTag(const XCallbackRequest& request) {
  if (!authorize(request)) throw missingToken;
  const auto name = request.value("name");
  if (!name) throw XCallbackFailure(1, "name is required");
  failing([&] { (void)ravo::deleteTag(service_, *library_.store, *name); });
  return {.ui = xcallbackUI::None{}, .success = XCallbackPairs{}};
}

XCallbackOutcome XCallbackExecutor::move(const XCallbackRequest& request, NoteLocation target) {
  const SidebarScope scope = target == NoteLocation::trash ? SidebarScope::trash() : SidebarScope::archive();
  if (const auto id = request.value("id")) {
    if (!authorize(request)) throw missingToken;
    failing([&] {
      (void)moveNote(service_, NoteSelector::byId(*id), target,
                     [&](const std::string& noteId, const WriteGuard& guard) {
                       library_.store->move(noteId, target, context_.now(), guard);
                     });
    });
    return {.ui = selectIntent(request, scope, std::nullopt), .success = XCallbackPairs{}};
  }
  (void)authorize(request);
  const auto search = request.value("search");
  if (!search) throw XCallbackFailure(1, "id or search is required");
  return {.ui = selectIntent(request, scope, search), .success = XCallbackPairs{}};
}

XCallbackOutcome XCallbackExecutor::showList(const XCallbackRequest& request, const SidebarScope& scope,
                                             const std::optional<std::string>& search) {
  const bool authorized = authorize(request);
  XCallbackOutcome outcome{.ui = selectIntent(request, scope, search), .success = XCallbackPairs{}};
  if (!authorized) return outcome;
  const NoteSort sort = noteSort();
  const Calendar calendar = calendarOf(context_);
  const std::vector<NoteListItem> items = failing([&] {
    return service_.read([&](Database& db) {
      const Date now = context_.now();
      NoteListingRequest listing = scopeListingRequest(scope, sort, now, calendar);
      if (search && !search->empty()) {
        listing.search = ListingSearch{SearchParser::parse(*search, context_.locale), now, calendar};
      }
      return noteListItems(fetchNoteListing(listing, db));
    });
  });
  outcome.success->emplace_back("notes", notesJSON(items, true));
  return outcome;
}

XCallbackOutcome XCallbackExecutor::search(const XCallbackRequest& request) {
  SidebarScope scope = SidebarScope::notes();
  if (const auto tag = request.value("tag")) {
    const std::vector<std::string> tags = failing([&] { return parseTagList(tag); });
    if (!tags.empty()) scope = SidebarScope::tag(tags.front());
  }
  return showList(request, scope, request.raw("term"));
}

std::string XCallbackExecutor::notesJSON(const std::vector<NoteListItem>& items, bool includeTags) {
  std::vector<const NoteListItem*> kept;
  std::set<std::string> seen;
  for (const NoteListItem& item : items) {
    if (!item.isLocked && seen.insert(item.id).second) kept.push_back(&item);
  }
  std::map<std::string, std::vector<std::string>> tagsByNote;
  if (includeTags && !kept.empty()) {
    tagsByNote = failing([&] {
      return service_.read([&](Database& db) {
        std::map<std::string, std::vector<std::string>> tags;
        for (const NoteListItem* item : kept) {
          if (auto text = db.fetchValue<std::string>("SELECT text FROM note WHERE id = ?", {item->id})) {
            tags[item->id] = NoteParser::metadata(*text).tags;
          }
        }
        return tags;
      });
    });
  }
  JSONValue::Array notes;
  for (const NoteListItem* item : kept) {
    JSONValue::Object object = {
        {"title", item->title},
        {"identifier", item->id},
        {"modificationDate", isoTimestamp(item->modifiedAt)},
        {"creationDate", isoTimestamp(item->createdAt)},
        {"pin", item->isPinned ? "yes" : "no"},
    };
    if (includeTags) {
      const auto found = tagsByNote.find(item->id);
      JSONValue::Array tags;
      if (found != tagsByNote.end()) tags.assign(found->second.begin(), found->second.end());
      object.emplace_back("tags", JSONValue(std::move(tags)));
    }
    notes.emplace_back(std::move(object));
  }
  return JSONValue(std::move(notes)).text(false);
}

}  // namespace ravo
