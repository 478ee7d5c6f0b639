// The direct dispatcher's actions that write note text: create, grab-url,
// add-text and add-file.
#include <unicode/regex.h>

#include <optional>

#include "RavoNotesAutomation/Engine/EditEngine.h"
#include "RavoNotesAutomation/Engine/NoteSections.h"
#include "RavoNotesAutomation/Service/FetchURL.h"
#include "RavoNotesAutomation/Service/NoteFields.h"
#include "RavoNotesAutomation/XCallback/MobileXCallbackDispatcher.h"
#include "RavoNotesAutomation/XCallback/XCallbackExecutor.h"
#include "RavoNotesAutomation/XCallback/XCallbackTextPlacement.h"
#include "RavoNotesAutomation/XCallback/internal/ExecutorSupport.h"
#include "RavoNotesCore/Attachments/AttachmentMarkdown.h"
#include "RavoNotesCore/Attachments/AttachmentStore.h"
#include "RavoNotesCore/Conversion/HTMLToMarkdown.h"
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

// create always; grab-url unless "wait" is "no".
bool isIdempotent(const MobileXCallbackRequest& request) {
  return request.action != "grab-url" || request.raw("wait") != "no";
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

icu::UnicodeString toIcu(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string fromIcu(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// A quoted src or href attribute: the name with its "=", the quote, the value.
const icu::RegexPattern& referencePattern() {
  static const std::unique_ptr<icu::RegexPattern> pattern = [] {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString(uR"RX((?i)(\b(?:src|href)\s*=\s*)(["'])([^"']*)\2)RX"), 0, parseError, status));
    if (U_FAILURE(status)) throw std::logic_error("reference pattern does not compile");
    return compiled;
  }();
  return *pattern;
}

}  // namespace

std::string MobileXCallbackDispatcher::absolutizingReferences(const std::string& html,
                                                              const std::optional<std::string>& base) {
  if (!base) return html;
  const std::optional<FetchURL> baseURL = FetchURL::parse(*base);
  if (!baseURL || (baseURL->scheme != "https" && baseURL->scheme != "http") || baseURL->host.empty()) {
    throw MobileXCallbackFailure(Kind::invalidRequest);
  }
  icu::UnicodeString text = toIcu(html);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(referencePattern().matcher(text, status));
  if (U_FAILURE(status)) return html;
  struct Replacement {
    int32_t start;
    int32_t end;
    std::string value;
  };
  std::vector<Replacement> replacements;
  while (matcher->find(status) && U_SUCCESS(status)) {
    const std::string value = fromIcu(matcher->group(3, status));
    const int32_t start = matcher->start(3, status);
    const int32_t end = matcher->end(3, status);
    if (U_FAILURE(status)) return html;
    if (value.starts_with('#') || FetchURL::parse(value)) continue;
    if (auto resolved = baseURL->resolving(value)) replacements.push_back({start, end, resolved->text});
  }
  // From the last to the first, so earlier positions stay valid.
  for (auto replacement = replacements.rbegin(); replacement != replacements.rend(); ++replacement) {
    text.replace(replacement->start, replacement->end - replacement->start, toIcu(replacement->value));
  }
  return fromIcu(text);
}

std::optional<MobileXCallbackDispatcher::HTMLBody> MobileXCallbackDispatcher::htmlBody(
    const MobileXCallbackRequest& request, const std::string& text) const {
  if (request.action == "grab-url") {
    const FetchURL url = parseFetchURL(requiredValue(request, "url"));
    if (!context_.fetcher) throw AutomationError(ErrorCode::fetchFailed, "Could not fetch the URL (no network access)");
    const URLFetcher::Result download = context_.fetcher->fetch(url.text);
    // The library may have been locked while the page was downloading.
    if (canAccess_ && !canAccess_()) throw MobileXCallbackFailure(Kind::locked);
    std::string body(download.body.begin(), download.body.end());
    if (!unicode::isValidUtf8(body)) throw MobileXCallbackFailure(Kind::invalidRequest);
    return HTMLBody{std::move(body), url.text};
  }
  const auto type = request.raw("type");
  if (!type || *type == "markdown") return std::nullopt;
  if (*type != "html") throw MobileXCallbackFailure(Kind::invalidRequest);
  std::optional<std::string> base;
  if (const auto url = request.raw("url"); url && FetchURL::parse(*url)) base = *url;
  return HTMLBody{text, base};
}

std::string MobileXCallbackDispatcher::noteText(const MobileXCallbackRequest& request,
                                                const std::optional<std::string>& clipboard) const {
  std::string text = request.flag("clipboard") ? clipboard.value_or("") : request.raw("text").value_or("");
  if (request.flag("timestamp")) text = isoTimestamp(context_.now()) + "\n" + text;
  return text;
}

MobileXCallbackResult MobileXCallbackDispatcher::create(const MobileXCallbackRequest& request,
                                                        const std::optional<std::string>& clipboard) {
  if (!isIdempotent(request)) return createOnce(request, clipboard);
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
  const bool idempotent = isIdempotent(request);
  if (idempotent) {
    if (const auto existing = receipts.noteID(fingerprint, context_.now())) {
      if (const auto note = store_->note(*existing)) return answer(*note);
    }
  }

  std::string text = noteText(request, clipboard);
  std::vector<ImportedAttachment> images;
  if (const std::optional<HTMLBody> body = htmlBody(request, text)) {
    HTMLToMarkdown::Options options;
    options.makesTitle = true;
    HTMLToMarkdown::Result converted = HTMLToMarkdown::convert(absolutizingReferences(body->html, body->base), options);
    text = std::move(converted.markdown);
    images = std::move(converted.images);
  }
  const std::optional<RequestedFile> file = requestedFile(request);
  const std::vector<std::string> tags = requestedTags(request);
  if (const auto title = request.value("title")) text = "# " + *title + (text.empty() ? "" : "\n" + text);
  if (unicode::trimmed(text).empty() && !file) throw MobileXCallbackFailure(Kind::emptyNote);

  Note note = store_->create(text, context_.now());
  try {
    const TagPosition position = Settings(database_).value(SettingKeys::tagPosition());
    const AttachmentStore attachments(store_->paths(), database_);
    // The Markdown already names each picture; a new note has no other
    // attachment its name could collide with.
    for (const ImportedAttachment& image : images) (void)attachments.add(image.data, image.filename, note.id);
    if (file) {
      const std::string stored = attachments.add(file->bytes, file->filename, note.id);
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
  if (!idempotent) {
    if (request.raw("open_note") != "no") result.noteID = note.id;
    return result;
  }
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
