#include "RavoNotesAutomation/Service/AttachmentWrites.h"

#include <unordered_set>

#include "RavoNotesAutomation/Engine/EditEngine.h"
#include "RavoNotesAutomation/Service/AttachmentLinkRemoval.h"
#include "RavoNotesAutomation/Service/FetchURL.h"
#include "RavoNotesAutomation/Service/NoteResolution.h"
#include "RavoNotesCore/Attachments/AttachmentMarkdown.h"
#include "RavoNotesCore/Attachments/AttachmentStore.h"
#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo {
namespace {

constexpr std::int64_t megabyte = 1'048'576;

bool isSpaceOrTab(char32_t c) {
  return c == '\t' || (unicode::isWhitespace(c) && !unicode::isNewline(c));
}

std::string linkedText(const std::string& link, const Note& note, TagPosition tagPosition) {
  if (link.empty()) return note.text;
  const LineTable lines = EditEngine::lineStarts(note.text);
  const auto offset = static_cast<std::size_t>(EditEngine::insertionOffset(true, note.text, lines, tagPosition));
  const std::string_view separator = EditEngine::lineEnding(lines);
  std::string inserted;
  if (offset > 0 && note.text[offset - 1] != '\n') inserted += separator;
  inserted += link;
  if (link.back() != '\n') inserted += separator;
  std::string text = note.text;
  text.insert(offset, inserted);
  return text;
}

std::string nameKey(std::string_view name) {
  return EditEngine::attachmentKey(name);
}

Note readableNote(AutomationService& service, const NoteSelector& selector, const AutomationService::Check& check,
                  Database& db) {
  Note note = resolveNote(selector, service.scope(), db);
  if (check) check(note);
  if (note.isLocked) throw AutomationError(ErrorCode::noteLocked, "Note is locked: " + note.id);
  return note;
}

}  // namespace

std::string describeByteLimit(std::int64_t bytes) {
  if (bytes % megabyte == 0) return std::to_string(bytes / megabyte) + " MB";
  return std::to_string(bytes) + " bytes";
}

std::string removingControlCharacters(std::string_view text) {
  std::u32string kept;
  for (char32_t c : unicode::scalars(text)) {
    if (c >= 0x20 && c != 0x7F) kept.push_back(c);
  }
  return unicode::fromScalars(kept);
}

std::optional<std::string> sanitizedFilename(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  std::string segment;
  std::size_t start = 0;
  while (start <= name->size()) {
    const std::size_t end = name->find_first_of("/\\", start);
    const std::size_t stop = end == std::string::npos ? name->size() : end;
    if (stop > start) segment = name->substr(start, stop - start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::u32string cleaned = unicode::scalars(removingControlCharacters(segment));
  std::size_t first = 0;
  while (first < cleaned.size() && (cleaned[first] == '.' || cleaned[first] == ' ')) ++first;
  std::size_t last = cleaned.size();
  while (last > first && isSpaceOrTab(cleaned[last - 1])) --last;
  while (first < last && isSpaceOrTab(cleaned[first])) ++first;
  if (first == last) return std::nullopt;
  return AttachmentStore::usableName(segment);
}

MutationResult addAttachment(AutomationService& service, const AttachmentStore& attachments,
                             const NoteSelector& selector, std::string_view data, const std::string& filename,
                             bool preservingModifiedDate, TagPosition tagPosition, const LinkPlacement& placement) {
  const std::optional<std::string> name = sanitizedFilename(filename);
  if (!name) throw AutomationError(ErrorCode::usage, "Invalid filename: " + filename);
  const std::int64_t limit = service.context().maxAttachmentBytes;
  if (limit < 0 || static_cast<std::int64_t>(data.size()) > limit) {
    throw AutomationError(ErrorCode::usage, "Attachment is larger than " + describeByteLimit(limit));
  }

  const std::string noteId = service.read([&](Database& db) {
    const Note note = resolveNote(selector, service.scope(), db);
    ensureWritable(note);
    return note.id;
  });
  // The file is staged first; its name is settled and recorded in the write
  // that links it, so a kill leaves the file and its link or neither.
  AttachmentFiles::Staged staged;
  try {
    staged = attachments.stageAdding(data, *name, noteId);
  } catch (...) {
    throw AutomationService::fromWriteError(std::current_exception());
  }
  // Placed right after the commit, before the record of the note is read.
  bool installed = false;
  const auto install = [&] {
    installed = true;
    attachments.install(staged);
  };
  MutationResult result;
  try {
    result = service.modifyNote(
        NoteSelector::byId(noteId), preservingModifiedDate, nullptr, install,
        AutomationService::ApplyInWrite([&](const Note& note, const NoteSections&, Database& db) {
          const std::string link = AttachmentMarkdown::link(attachments.recordAdding(staged, *name, db));
          return placement ? placement(link, note) : linkedText(link, note, tagPosition);
        }));
  } catch (...) {
    // After the commit the record's read may still fail: the batch is
    // placed by then.
    if (!installed) attachments.discard(staged);
    throw;
  }
  // A write that left the text as it was: a recorded batch is placed, an
  // unrecorded one thrown away.
  if (!installed) attachments.install(staged);
  return result;
}

MutationResult addAttachmentFromURL(AutomationService& service, const AttachmentStore& attachments,
                                    const NoteSelector& selector, const std::string& url,
                                    const std::optional<std::string>& filename, bool preservingModifiedDate,
                                    TagPosition tagPosition) {
  const FetchURL parsed = parseFetchURL(url);
  std::optional<std::string> name;
  if (filename) {
    name = sanitizedFilename(filename);
    if (!name) throw AutomationError(ErrorCode::usage, "Invalid filename: " + *filename);
  }
  // A missing or unwritable note is reported before anything is downloaded.
  const Note note = service.read([&](Database& db) {
    Note found = resolveNote(selector, service.scope(), db);
    ensureWritable(found);
    return found;
  });

  const auto& fetcher = service.context().fetcher;
  if (!fetcher) throw AutomationError(ErrorCode::fetchFailed, "Could not fetch the URL (no network access)");
  URLFetcher::Result download;
  try {
    download = fetcher->fetch(parsed.text);
  } catch (const AutomationError&) {
    throw;
  } catch (...) {
    throw AutomationError(ErrorCode::fetchFailed,
                          "Could not fetch the URL (" + describe(std::current_exception()) + ")");
  }
  const std::int64_t limit = service.context().maxAttachmentBytes;
  if (limit < 0 || download.body.size() > static_cast<std::uint64_t>(limit)) {
    throw AutomationError(ErrorCode::fetchFailed,
                          "Could not fetch the URL (larger than " + describeByteLimit(limit) + ")");
  }
  if (download.body.empty()) throw AutomationError(ErrorCode::fetchFailed, "Could not fetch the URL (empty response)");
  if (!name) {
    name = sanitizedFilename(download.suggestedFilename);
    if (!name) throw AutomationError(ErrorCode::invalidURL, "Could not tell a filename from the URL; use --filename");
  }
  const std::string_view data(reinterpret_cast<const char*>(download.body.data()), download.body.size());
  return addAttachment(service, attachments, NoteSelector::byId(note.id), data, *name, preservingModifiedDate,
                       tagPosition);
}

MutationResult deleteAttachment(AutomationService& service, const AttachmentStore& attachments,
                                const NoteSelector& selector, const std::string& filename,
                                bool preservingModifiedDate) {
  MutationResult result = service.modifyNote(
      selector, preservingModifiedDate, nullptr, nullptr, [&](const Note& note, const NoteSections&) {
        auto text = removingAttachmentLinks(filename, note.text);
        if (!text) throw AutomationError(ErrorCode::attachmentNotFound, "Attachment not found: " + filename);
        return *text;
      });
  // Only once no link is left: a file that is no longer there is fine.
  if (attachments.url(filename, result.after.id)) {
    try {
      attachments.remove(filename, result.after.id);
    } catch (...) {
      log::Logger("automation")
          .error("Could not remove deleted attachment " + log::privateValue(filename) + " of note " + result.after.id +
                 ": " + log::privateValue(describe(std::current_exception())));
    }
  }
  return result;
}

std::vector<AttachmentFile> attachmentFiles(const AttachmentStore& attachments, const Note& note, Database& db) {
  std::vector<AttachmentFile> files;
  std::unordered_set<std::string> seen;
  for (const auto& attachment : NoteParser::metadata(note.text).attachments) {
    if (!seen.insert(nameKey(attachment.filename)).second) continue;
    if (auto path = attachments.url(attachment.filename, note.id, db)) {
      files.push_back({attachment.filename, *path, std::nullopt});
    }
  }
  return files;
}

std::vector<AttachmentFile> attachmentSizes(AutomationService& service, const AttachmentStore& attachments,
                                            const NoteSelector& selector, const AutomationService::Check& check) {
  std::vector<AttachmentFile> files = service.read(
      [&](Database& db) { return attachmentFiles(attachments, readableNote(service, selector, check, db), db); });
  for (auto& file : files) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file.path, error);
    if (!error) file.size = size;
  }
  return files;
}

AttachmentFile attachmentFile(AutomationService& service, const AttachmentStore& attachments,
                              const NoteSelector& selector, const std::string& filename) {
  return service.read([&](Database& db) {
    const Note note = readableNote(service, selector, nullptr, db);
    const std::string key = nameKey(filename);
    for (auto& file : attachmentFiles(attachments, note, db)) {
      if (nameKey(file.name) == key) return file;
    }
    throw AutomationError(ErrorCode::attachmentNotFound, "Attachment not found: " + filename);
  });
}

}  // namespace ravo
