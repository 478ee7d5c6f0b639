#pragma once
// Attachments through the service: adding a file's data with its link in one
// write (the stored file is removed again when the write does not go
// through), removing an attachment's links, and finding a note's files.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesAutomation/Service/AutomationService.h"
#include "RavoNotesCore/Model/SettingValues.h"

namespace ravo {

class AttachmentStore;

// "N MB" for whole multiples of 1,048,576 bytes, else "N bytes".
[[nodiscard]] std::string describeByteLimit(std::int64_t bytes);
// Drops every scalar below U+0020 and U+007F.
[[nodiscard]] std::string removingControlCharacters(std::string_view text);
// The attachment name for a caller's name (its last path segment made
// usable), or none when nothing usable is left.
[[nodiscard]] std::optional<std::string> sanitizedFilename(const std::optional<std::string>& name);

// Where the link of a new attachment goes; none puts it on a line of its own
// at the end of the note (above trailing tag lines and footnotes).
using LinkPlacement = std::function<std::string(const std::string& link, const Note& note)>;

// Adds the data as an attachment of the note and links it. Throws usage for
// an unusable name ("Invalid filename: ...") or data over the context's
// limit ("Attachment is larger than ..."), and the write path's errors.
MutationResult addAttachment(AutomationService& service, const AttachmentStore& attachments,
                             const NoteSelector& selector, std::string_view data, const std::string& filename,
                             bool preservingModifiedDate, TagPosition tagPosition,
                             const LinkPlacement& placement = nullptr);

// Downloads an https URL with the context's fetcher and adds the body as an
// attachment of the note, under `filename` or else the name the download
// suggests. The URL and the name are checked and the note is resolved and
// checked for writing before anything is downloaded. Throws AutomationError:
// the URL checks', the fetcher's, fetch_failed for a body over the limit or
// empty, invalid_url "Could not tell a filename from the URL; use
// --filename", and addAttachment's.
MutationResult addAttachmentFromURL(AutomationService& service, const AttachmentStore& attachments,
                                    const NoteSelector& selector, const std::string& url,
                                    const std::optional<std::string>& filename, bool preservingModifiedDate,
                                    TagPosition tagPosition);

// Removes the links of the named attachment from the note's text and, once
// that is written, its file: the bytes the user deleted go. A file that
// cannot be removed then is logged and left to the clean-up of unreferenced
// files. attachment_not_found when there is no such link.
MutationResult deleteAttachment(AutomationService& service, const AttachmentStore& attachments,
                                const NoteSelector& selector, const std::string& filename, bool preservingModifiedDate);

struct AttachmentFile {
  std::string name;
  std::filesystem::path path;
  std::optional<std::uint64_t> size;  // filled by attachmentSizes
};

// The note's linked files that exist, each once, in text order; inside the
// caller's read.
[[nodiscard]] std::vector<AttachmentFile> attachmentFiles(const AttachmentStore& attachments, const Note& note,
                                                          Database& db);
// The note's files with their sizes; refuses a locked note.
[[nodiscard]] std::vector<AttachmentFile> attachmentSizes(AutomationService& service,
                                                          const AttachmentStore& attachments,
                                                          const NoteSelector& selector,
                                                          const AutomationService::Check& check = nullptr);
// The file of the named attachment (compared composed and lower-cased);
// attachment_not_found when the note has none of that name.
[[nodiscard]] AttachmentFile attachmentFile(AutomationService& service, const AttachmentStore& attachments,
                                            const NoteSelector& selector, const std::string& filename);

}  // namespace ravo
