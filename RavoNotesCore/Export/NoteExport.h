#pragma once
// Notes written out as Markdown files or TextBundles, as in-memory trees.
//
// Nothing here writes to disk: the caller writes the returned tree (see
// writeFileTree). Attachment files are located through a callback and read
// at once. Attachment names come from note texts; only names that are one
// usable path component and do not begin with "." are ever asked for or put
// into a tree (any other is reported missing). Every function is synchronous,
// keeps no shared state and may run on any thread.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Export/ExportOptions.h"
#include "RavoNotesCore/Export/FileTree.h"
#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo {

class AttachmentStore;

namespace NoteExport {

inline constexpr const char* creatorIdentifier = "com.quartzfieldhen.quendrel";
inline constexpr const char* markdownTypeIdentifier = "net.daringfireball.markdown";

// ---- TextBundles ----

// The file location of an attachment by name, or none; may throw.
using AttachmentLocator = std::function<std::optional<std::filesystem::path>(const std::string& filename)>;

// A bundle: "text.md", "info.json" and, with attachments, "assets" holding
// one file per distinct linked name (the links rewritten into it). Throws
// StoreError::noteLocked, ExportError::missingAttachment, the locator's
// errors and std::filesystem errors of reading a file.
[[nodiscard]] FileNode textBundle(const Note& note, bool includeAttachments, const AttachmentLocator& attachmentURL);
// The same with attachments, located in the library's attachment store.
[[nodiscard]] FileNode textBundle(const Note& note, const AttachmentStore& attachments);

// The text with every attachment link destination made "assets/<name>"
// (the name percent-encoded). Never fails.
[[nodiscard]] std::string bundleText(std::string_view text);
// The bundle description: compact JSON with sorted keys.
[[nodiscard]] std::string infoJSON(const Note& note);
// Last occurrence first (line descending, then range start descending).
void sortForRewrite(std::vector<NoteParser::AttachmentOccurrence>& occurrences);
// Everything but A-Z a-z 0-9 "-._~" as %XX of its UTF-8 bytes, upper-case hex.
[[nodiscard]] std::string percentEncoded(std::string_view text);
// True for a name that may become a file in an export: one component that
// passes the attachment file-name rule and does not begin with ".".
[[nodiscard]] bool isExportableAttachmentName(std::string_view name);

// ---- Batch export ----

enum class BatchFormat { markdown, textBundle };

// The location of note `noteId`'s attachment `filename`, or none; may throw.
using NoteAttachmentLocator =
    std::function<std::optional<std::filesystem::path>(const std::string& noteId, const std::string& filename)>;

struct BatchRequest {
  std::vector<Note> notes;
  BatchFormat format = BatchFormat::markdown;
  std::optional<std::string> tagRoot;        // sort into folders below this tag
  std::optional<std::string> fileExtension;  // Markdown files; "md" when none
  ExportOptions options;
  NoteAttachmentLocator attachmentURL;
  std::stop_token stopToken;  // tested once per note
};

inline constexpr std::int64_t batchAttachmentBudget = 268'435'456;
inline constexpr std::int64_t largestEmbeddedImage = 10'485'760;
inline constexpr std::size_t folderLevelsPerTag = 32;
inline constexpr std::size_t nameGraphemes = 100;
// Names made from titles stay within this many bytes, so that a number and
// the longest suffix still fit the file system's 255-byte limit.
inline constexpr std::size_t nameBytes = 200;

// One file or bundle per note (ordered by id), named by title and unique
// per folder. `paths` (when given) is emptied after the extension check and
// receives note id -> relative path as each name is chosen. Throws
// ExportError (invalidFileName, cancelled, missingAttachment,
// unsupportedFile, tooLarge), StoreError::noteLocked, the locator's errors
// and std::filesystem errors; no tree is returned then.
[[nodiscard]] FileNode batch(const BatchRequest& request, std::map<std::string, std::string>* paths = nullptr);

// A usable file or folder name from a title: control characters, "/", ":"
// and "\" become "-", at most 100 graphemes and `nameBytes` bytes, white
// space and "." trimmed from both ends; "Untitled" when nothing is left.
[[nodiscard]] std::string filename(std::string_view title);
// The name, or "name (n)" for the first n >= 2 without an entry of the same
// name ignoring case and diacritics.
[[nodiscard]] std::string uniqueName(std::string_view name, const FileNode& directory);
// The text with its attachment destinations rewritten for a Markdown file:
// only names in `onlyNames` when given; a data URL when one is recorded
// under the name's key (NFC, lower-cased); else "<assets>/<name>" encoded.
[[nodiscard]] std::string markdownText(std::string_view text, std::string_view assetsFolder,
                                       const std::optional<std::set<std::string>>& onlyNames,
                                       const std::map<std::string, std::string>& dataURLs);

}  // namespace NoteExport
}  // namespace ravo
