#pragma once
// The read queries behind the sidebar, the note lists, search and the library
// snapshot, shared by the application, the command-line tool and the share
// extension.
//
// LibraryQueries is a namespace without state. Every function except
// observeSnapshot() runs inside a read the caller holds (`db`), only reads,
// and throws the database's error (DatabaseError) when a statement fails.
// Every value that comes from input (ids, tag paths, search text) is bound as
// an argument; no SQL text is made from it. Functions may run on any thread
// that holds a read.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Calendar.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/Executor.h"
#include "RavoNotesCore/Database/NoteListItem.h"
#include "RavoNotesCore/Database/ObservationToken.h"
#include "RavoNotesCore/Library/Workspace.h"
#include "RavoNotesCore/Model/SettingValues.h"
#include "RavoNotesCore/Queries/SidebarScope.h"

namespace ravo {

// The twelve sidebar counts.
struct SidebarCounts {
  std::int64_t notes = 0;
  std::int64_t pinned = 0;
  std::int64_t untagged = 0;
  std::int64_t todo = 0;
  std::int64_t today = 0;
  std::int64_t locked = 0;
  std::int64_t archive = 0;
  std::int64_t trash = 0;
  std::int64_t inbox = 0;
  std::int64_t ideas = 0;
  std::int64_t logs = 0;
  std::int64_t references = 0;
  friend bool operator==(const SidebarCounts&, const SidebarCounts&) = default;
};

// One tag of the sidebar's tag tree with its visible subtags.
struct TagNode {
  std::string id;    // the tag key
  std::string path;  // display path (made up for an ancestor without a tag row)
  std::string name;  // the last "/" component of path
  std::int64_t noteCount = 0;
  bool isPinned = false;
  std::optional<std::string> iconName;
  std::vector<TagNode> children;  // sorted by name
  friend bool operator==(const TagNode&, const TagNode&) = default;
};

struct SearchResult {
  std::vector<NoteListItem> items;
  std::vector<std::string> terms;  // what callers highlight
  friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

struct LibraryAttachment {
  std::string id;
  std::string noteId;
  std::string noteTitle;
  std::string filename;
  std::optional<std::string> uti;
  std::optional<std::int64_t> byteSize;
  Date createdAt{};
  friend bool operator==(const LibraryAttachment&, const LibraryAttachment&) = default;
};

// What the library window shows, read in one read.
struct LibrarySnapshot {
  std::vector<NoteListItem> items;
  std::vector<TagNode> tagTree;
  SidebarCounts counts;
  NoteSort sort = NoteSort::modifiedDescending;
  WorkspaceChoices workspaceChoices;
  bool workspaceExists = true;
  friend bool operator==(const LibrarySnapshot&, const LibrarySnapshot&) = default;
};

namespace LibraryQueries {

// The key a tag path is looked up by (equal to `tag.pathKey`): the normal
// path (components trimmed, inner whitespace one space, empty ones dropped),
// NFC, case-folded without a locale, NFC again.
[[nodiscard]] std::string tagKey(std::string_view path);

// All twelve counts in one statement; with a workspace every count is
// narrowed to it.
[[nodiscard]] SidebarCounts counts(const std::optional<Workspace>& workspace, Date now, const Calendar& calendar,
                                   Database& db);

// The root tags, each with its subtree, siblings in file-manager name order
// (ties by key). Hidden: tags without notes unless pinned (and no workspace
// is given), and the type tags idea, log and ref unless an ancestor of a
// shown tag. An ancestor without a tag row is made up; its count is the sum
// of its children's.
[[nodiscard]] std::vector<TagNode> tagTree(const std::optional<Workspace>& workspace, Database& db);

// The note list of a scope: pinned rows first, then the sort, then the id.
// With `subtagNotes` false a tag scope lists only notes carrying the tag
// itself.
[[nodiscard]] std::vector<NoteListItem> notes(const SidebarScope& scope, NoteSort sort,
                                              const std::optional<Workspace>& workspace, bool subtagNotes, Date now,
                                              const Calendar& calendar, Database& db);

// One list row (pinned meaning the global pin); none for a trashed, deleted
// or unknown note.
[[nodiscard]] std::optional<NoteListItem> item(std::string_view id, Database& db);

// The notes of a scope that match a search text, ordered like a list. With a
// limit, one page of at most `limit` rows starting at max(offset, 0);
// without one, every row (the offset is ignored).
[[nodiscard]] SearchResult search(std::string_view text, const SidebarScope& scope, NoteSort sort,
                                  const std::optional<Workspace>& workspace, Date now, const Calendar& calendar,
                                  std::string_view locale, std::optional<std::int64_t> limit, std::int64_t offset,
                                  Database& db);

// The unlocked, untrashed note opened last (ties: the larger id).
[[nodiscard]] std::optional<std::string> lastViewedNoteId(Database& db);

// The attachments of unlocked, untrashed notes, newest first.
[[nodiscard]] std::vector<LibraryAttachment> libraryAttachments(Database& db);

// The list (with the "noteSort", "hideSubtagNotes" and
// "hideAttachmentPreviews" settings applied), tree, counts and workspace
// choices, all from the one read `db`. The first failing step throws.
[[nodiscard]] LibrarySnapshot snapshot(const SidebarScope& scope, const std::optional<Workspace>& workspace, Date now,
                                       const Calendar& calendar, Database& db);

using Clock = std::function<Date()>;

// Observes the snapshot of a scope: the first snapshot is read and handed to
// onChange before this returns (on the calling thread); after every commit
// through this database's pool that touched what the last read read, a new
// snapshot is read (asking `clock` each time, so "today" follows the date)
// and, when it differs from the last one delivered, handed to onChange
// through `executor` (the application passes its main-loop executor). A
// failed read goes to onError the same way and the observation goes on.
// `clock` may be called from any thread; the executor must outlive the
// token. Cancel or drop the token to stop. Writes of other processes arrive
// through the change notifier, not here.
[[nodiscard]] ObservationToken observeSnapshot(const SidebarScope& scope, const std::optional<Workspace>& workspace,
                                               const AppDatabase& database, const Calendar& calendar, Clock clock,
                                               std::shared_ptr<Executor> executor,
                                               std::function<void(std::exception_ptr)> onError,
                                               std::function<void(const LibrarySnapshot&)> onChange);

}  // namespace LibraryQueries
}  // namespace ravo
