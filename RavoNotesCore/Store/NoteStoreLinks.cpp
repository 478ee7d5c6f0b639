// Store-level entry points of wiki-link resolution and workspaces.
#include "RavoNotesCore/Library/WikiLinkResolver.h"
#include "RavoNotesCore/Library/Workspace.h"
#include "RavoNotesCore/Store/NoteStore.h"

namespace ravo {

std::optional<WikiLinkResolver::Target> NoteStore::resolveWikiLink(const WikiLinkRef& ref,
                                                                   std::string_view from) const {
  return db_.pool()->read([&](Database& db) { return WikiLinkResolver::resolve(ref, from, db); });
}

void NoteStore::recordWorkspaceUse(const Workspace& workspace, Date now) const {
  write([&](Database& db) { Workspace::recordUse(workspace, now, db); });
}

}  // namespace ravo
