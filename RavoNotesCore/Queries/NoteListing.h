#pragma once
// The one note listing of the library: which notes a location, a tag, a scope
// condition and a parsed search select, in a sort order, one page of them,
// with the fields a caller prints, how many notes there are in all, and how
// often the search hits each listed note.
//
// The command-line tool and the MCP server only format these rows. Values
// from outside (the tag key, search text, scope tags) reach SQLite only as
// bound arguments: the scope condition is SQL the caller built with
// placeholders, and the search goes through SearchCompiler, which never puts
// user text into the statement.
//
// Everything here runs inside a read the caller holds (`db`), only reads,
// and throws DatabaseError when a statement fails. Stateless; any thread that
// holds a read may call it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesCore/Database/Calendar.h"
#include "RavoNotesCore/Database/CaptureSource.h"
#include "RavoNotesCore/Database/DatabaseValue.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Database/NoteListItem.h"
#include "RavoNotesCore/Database/SQLFragment.h"
#include "RavoNotesCore/Model/SettingValues.h"
#include "RavoNotesCore/Queries/SidebarScope.h"
#include "RavoNotesCore/Search/SearchExpr.h"
#include "RavoNotesCore/Text/NoteType.h"

namespace ravo {

class Database;

// One key of a listing's order. Every order ends with the note id ascending,
// so equal values always come out in id order. `pinned` is the global pin;
// `scopePinned` the request's own pin expression (NoteListingRequest::pinned).
struct ListingOrderKey {
  enum class Column { pinned, modified, created, title, scopePinned };
  Column column = Column::modified;
  bool descending = true;
  friend bool operator==(const ListingOrderKey&, const ListingOrderKey&) = default;
};

// Per key its column and "ASC" or "DESC", then "n.id ASC", joined with ", ":
// the text after " ORDER BY " for the note table aliased "n".
[[nodiscard]] std::string listingOrderClause(const std::vector<ListingOrderKey>& order);

// The order of a note list in a sort: notes pinned in the list first, then
// the sort (titles tie by the newest modification), then the id.
[[nodiscard]] std::vector<ListingOrderKey> listingOrder(NoteSort sort);

// The parts of a row beyond the note's own columns (id, title, locked flag,
// global pin, dates, location) that a caller needs. Only these are read.
struct ListingFields {
  bool text = false;         // the note text (never for a locked note)
  bool length = false;       // the text's UTF-8 byte count
  bool tags = false;         // tags of the text with their ancestors
  bool pins = false;         // the tags the note is pinned in
  bool todos = false;        // open and finished to-do counts
  bool attachments = false;  // linked attachment files that exist
  // What a note list row shows besides: subtitle, read-only flag, attachment
  // flag and first image (from the note's statistics), capture source and type.
  bool listItem = false;

  // Every field a printed record uses (the list-row fields are not among them).
  [[nodiscard]] static ListingFields all() { return {true, true, true, true, true, true, false}; }
  friend bool operator==(const ListingFields&, const ListingFields&) = default;
};

// Whether a note's attachment file exists (the attachment store's answer),
// asked inside the read.
using ListingAttachmentExists =
    std::function<bool(const std::string& filename, const std::string& noteId, Database& db)>;

// A search inside a listing: the parsed query, and the moment and calendar
// its relative dates refer to.
struct ListingSearch {
  SearchExpr expression;
  Date now{};
  Calendar calendar = Calendar::utc();
};

struct NoteListingRequest {
  std::optional<NoteLocation> location;  // none: every location
  // A tag key (as stored in `tag.pathKey`): only notes linked to that tag,
  // which includes notes carrying a tag nested below it.
  std::optional<std::string> tagKey;
  // A condition over the note table "n" and its statistics "s" with its
  // arguments ("1": no scope).
  SQLFragment scope = SQLFragment("1");
  // Whether a note counts as pinned in this listing (NoteListingRow::isPinned
  // and the scopePinned order key), over "n" with its arguments.
  SQLFragment pinned = SQLFragment("n.isPinnedGlobal");
  std::optional<ListingSearch> search;
  std::vector<ListingOrderKey> order;  // then the id
  std::optional<std::int64_t> limit;   // none: every row from the offset on
  std::int64_t offset = 0;             // below 0 counts as 0
  ListingFields fields;
  bool wantsRows = true;                     // read the page (a limit of 0 reads none)
  bool wantsTotal = true;                    // count every note that passes
  ListingAttachmentExists attachmentExists;  // needed for fields.attachments
};

// A listed note. Fields not asked for are left empty or 0.
struct NoteListingRow {
  std::string id;
  std::string title;
  bool isLocked = false;
  bool isPinnedGlobal = false;
  bool isPinned = false;  // by the request's pin expression
  Date createdAt{};
  Date modifiedAt{};
  NoteLocation location = NoteLocation::notes;
  // The list-row fields (fields.listItem).
  std::string subtitle;
  bool isReadOnly = false;
  bool hasAttachments = false;
  std::optional<std::string> firstImageFilename;
  std::optional<CaptureSource> captureSource;  // none when unknown
  std::optional<NoteType> noteType;            // none when unknown
  std::optional<std::string> text;             // absent for a locked note
  std::int64_t length = 0;                     // 0 for a locked note
  // Every tag of the text and every ancestor, each in its stored display
  // form (as written when the library has none), sorted by code point.
  std::vector<std::string> tags;
  std::vector<std::string> pinTags;  // display paths by tag key
  std::int64_t openTodos = 0;
  std::int64_t doneTodos = 0;
  // Distinct attachment file names the text links to whose file exists.
  std::vector<std::string> attachments;
  std::int64_t matchCount = 0;  // hits of the search's words, phrases and tags
  friend bool operator==(const NoteListingRow&, const NoteListingRow&) = default;
};

struct NoteListing {
  std::vector<NoteListingRow> rows;
  std::int64_t total = 0;  // 0 unless asked for
};

// Runs the listing inside the caller's read.
[[nodiscard]] NoteListing fetchNoteListing(const NoteListingRequest& request, Database& db);

// The request for a sidebar scope's note list in a sort, with the list-row
// fields, every row and no total: the scope's condition and pin expression,
// "today" being the calendar day that holds `now`. Add a search, a limit or
// an offset as needed.
[[nodiscard]] NoteListingRequest scopeListingRequest(const SidebarScope& scope, NoteSort sort, Date now,
                                                     const Calendar& calendar);

// The note list rows of listed notes (read with fields.listItem), in order.
[[nodiscard]] std::vector<NoteListItem> noteListItems(const NoteListing& listing);

// The rows of given notes, in their order, with the named fields filled as
// fetchNoteListing fills them (for one note shown or written), pinned meaning
// the global pin and without the list-row fields. Locked notes get no text,
// length, tags or attachments.
[[nodiscard]] std::vector<NoteListingRow> listingRows(const std::vector<Note>& notes, const ListingFields& fields,
                                                      const ListingAttachmentExists& attachmentExists, Database& db);

// The display paths of the tags that notes in the notes location, not
// deleted and inside the scope (a condition over "n"), carry, by display path.
[[nodiscard]] std::vector<std::string> libraryTagPaths(const SQLFragment& scope, Database& db);

// Where such notes are pinned: whether any is pinned in the main list, and
// the display paths of the tags they are pinned in, by tag key.
struct LibraryPinContexts {
  bool global = false;
  std::vector<std::string> tagPaths;
};
[[nodiscard]] LibraryPinContexts libraryPinContexts(const SQLFragment& scope, Database& db);

}  // namespace ravo
