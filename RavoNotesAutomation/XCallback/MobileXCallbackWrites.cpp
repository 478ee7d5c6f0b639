// The direct dispatcher's actions that write note text: create, add-text and
// add-file.
#include <optional>

#include "RavoNotesAutomation/Engine/EditEngine.h"
#include "RavoNotesAutomation/Engine/NoteSections.h"
#include "RavoNotesAutomation/Service/NoteFields.h"
#include "RavoNotesAutomation/XCallback/MobileXCallbackDispatcher.h"
#include "RavoNotesAutomation/XCallback/XCallbackExecutor.h"
#include "RavoNotesAutomation/XCallback/XCallbackTextPlacement.h"
#include "RavoNotesAutomation/XCallback/internal/ExecutorSupport.h"
#include "RavoNotesCore/Attachments/AttachmentMarkdown.h"
#include "RavoNotesCore/Attachments/AttachmentStore.h"
#include "RavoNotesCore/Settings/SettingKey.h"
#include "RavoNotesCore/Settings/Settings.h"
#include "RavoNotesCore/Settings/XCallbackReceipts.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Store/NoteTextEdits.h"
#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {
namespace {

using Kind = MobileXCallbackFailure::Kind;

constexpr std::size_t maxFileBytes = 52'428'800;  // 50 MiB

struct RequestedFile {
  std::string bytes;
  std::string filename;
};

std::string requiredValue(const MobileXCallbackRequest& request, const std::string& name) {
  auto value = request.value(name);
  if (!value) throw MobileXCallbackFailure(Kind::missingParameter, name);
  return *value;
}

std::optional<RequestedFile> requestedFile(const MobileXCallbackRequest& request) {
  if (!request.raw("file") && !request.raw("filename")) return std::nullopt;
  const std::string filename = requiredValue(request, "filename");
  const std::string encoded = requiredValue(request, "file");
  if (filename.find_first_of("/\\") != std::string::npos || filename == "." || filename == "..") {
    throw MobileXCallbackFailure(Kind::invalidRequest);
  }
  auto bytes = xcallback_detail::base64Decoded(encoded);
  if (!bytes || bytes->size() > maxFileBytes) throw MobileXCallbackFailure(Kind::invalidRequest);
  return RequestedFile{std::move(*bytes), filename};
}

std::vector<std::string> requestedTags(const MobileXCallbackRequest& request) {
  const std::string text = request.raw("tags").value_or("");
  std::vector<std::string> tags;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    if (comma > start) tags.push_back(NoteTextEdits::tagToken(text.substr(start, comma - start)).name);
    start = comma + 1;
  }
  return tags;
}

}  // namespace

std::string MobileXCallbackDispatcher::noteText(const MobileXCallbackRequest& request,
                                                const std::optional<std::string>& clipboard) const {
  std::string text = request.flag("clipboard") ? clipboard.value_or("") : request.raw("text").value_or("");
  if (request.flag("timestamp")) text = isoTimestamp(context_.now()) + "\n" + text;
  return text;
}

MobileXCallbackResult MobileXCallbackDispatcher::create(const MobileXCallbackRequest& request,
                                                        const std::optional<std::string>& clipboard) {
  // Creating requests take turns from the receipt lookup to the recording,
  // so the same request sent twice at once (by two processes too) makes one
  // note. The lock file is the executor's: both runners take turns.
  std::optional<fs::FileLock> turn;
  fs::FileLock::Options options;
  options.blocking = true;
  turn = fs::FileLock::acquire(store_->paths().root() / std::string(XCallbackExecutor::createLockFileName), options);
  return createOnce(request, clipboard);
}

MobileXCallbackResult MobileXCallbackDispatcher::createOnce(const MobileXCallbackRequest& request,
                                                            const std::optional<std::string>& clipboard) {
  const std::string fingerprint = XCallbackReceipts::fingerprint(request.action, request.parameters,
                                                                 request.flag("clipboard") ? clipboard : std::nullopt);
  const XCallbackReceipts receipts(database_);
  MobileXCallbackResult result;
  result.edit = request.flag("edit");
  const auto answer = [&](const Note& note) {
    result.values = {{"identifier", note.id}, {"title", note.title}};
    if (request.raw("open_note") != "no") result.noteID = note.id;
    result.receipt = fingerprint;
    return result;
  };
  if (const auto existing = receipts.noteID(fingerprint, context_.now())) {
    if (const auto note = store_->note(*existing)) return answer(*note);
  }

  std::string text = noteText(request, clipboard);
  const auto type = request.raw("type");
  if (type && *type != "markdown") throw MobileXCallbackFailure(Kind::invalidRequest);  // html needs the converter
  const std::optional<RequestedFile> file = requestedFile(request);
  const std::vector<std::string> tags = requestedTags(request);
  if (const auto title = request.value("title")) text = "# " + *title + (text.empty() ? "" : "\n" + text);
  if (unicode::trimmed(text).empty() && !file) throw MobileXCallbackFailure(Kind::emptyNote);

  Note note = store_->create(text, context_.now());
  try {
    const TagPosition position = Settings(database_).value(SettingKeys::tagPosition());
    if (file) {
      const std::string stored = AttachmentStore(store_->paths(), database_).add(file->bytes, file->filename, note.id);
      const std::string withLink = note.text + (note.text.empty() ? "" : "\n") + AttachmentMarkdown::link(stored);
      note = store_->updateText(note.id, withLink, note.revision, context_.now());
    }
    for (const std::string& tag : tags) store_->addTag(tag, {note.id}, position, context_.now(), false);
    if (request.flag("pin")) store_->setPinned({note.id}, true, std::nullopt);
  } catch (...) {
    try {
      store_->deletePermanently({note.id});
    } catch (...) {
      // The first error is the one to report.
    }
    throw;
  }
  note = store_->note(note.id).value_or(note);
  receipts.record(fingerprint, note.id, context_.now());
  return answer(note);
}

MobileXCallbackResult MobileXCallbackDispatcher::addText(const MobileXCallbackRequest& request, bool tokenValid,
                                                         const std::optional<std::string>& selectedNoteID,
                                                         const std::optional<std::string>& clipboard) {
  const Note note = targetNote(request, selectedNoteID);
  if (note.isReadOnly) throw MobileXCallbackFailure(Kind::locked);
  const std::string mode = request.raw("mode").value_or("append");
  if (mode != "append" && mode != "prepend" && mode != "replace" && mode != "replace_all") {
    throw MobileXCallbackFailure(Kind::invalidRequest);
  }
  const NoteSections sections(note.text);
  std::optional<std::size_t> section;
  if (const auto header = request.raw("header")) {
    try {
      section = XCallbackTextPlacement::headerSection(*header, sections);
    } catch (const Error&) {
      throw MobileXCallbackFailure(Kind::missingHeader);
    }
  }
  const std::vector<std::string> tags = requestedTags(request);
  std::string addition = noteText(request, clipboard);
  const bool isFile = request.action == "add-file";
  if (isFile) {
    const std::optional<RequestedFile> file = requestedFile(request);
    if (!file) throw MobileXCallbackFailure(Kind::missingParameter, "file");
    const std::string stored = AttachmentStore(store_->paths(), database_).add(file->bytes, file->filename, note.id);
    addition = AttachmentMarkdown::link(stored);
  }

  const TagPosition position = Settings(database_).value(SettingKeys::tagPosition());
  std::optional<NoteSections::Target> target;
  if (section) target = NoteSections::Target::section(*section);
  std::string text;
  if (mode == "replace_all") {
    text = addition;
  } else if (mode == "replace" && !section) {
    text = XCallbackTextPlacement::replaceBelowTitle(addition, note.text);
  } else if (mode == "replace") {
    const auto& replaced = sections.sections()[*section];
    std::string body = addition;
    if (!body.empty() && body.back() != '\n') body += '\n';
    text = note.text.substr(0, replaced.headingEnd) + body + note.text.substr(replaced.range.end);
  } else if (mode == "append" && !section && !request.flag("new_line") && !isFile) {
    text = note.text + addition;
  } else {
    const InsertPosition where = mode == "append" ? InsertPosition::end : InsertPosition::beginning;
    text = EditEngine::insert(addition, where, target, sections, position).text;
  }
  (void)store_->updateText(note.id, text, note.revision, context_.now());
  for (const std::string& tag : tags) store_->addTag(tag, {note.id}, position, context_.now(), false);

  MobileXCallbackResult result;
  result.values = noteValues(store_->note(note.id).value_or(note), tokenValid);
  if (request.raw("open_note") != "no") result.noteID = note.id;
  result.edit = request.flag("edit");
  return result;
}

}  // namespace ravo
