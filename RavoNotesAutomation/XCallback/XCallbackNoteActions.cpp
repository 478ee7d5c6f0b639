// The x-callback actions on one note: open-note, create, add-text and
// add-file.
#include "RavoNotesAutomation/Engine/EditEngine.h"
#include "RavoNotesAutomation/Service/AttachmentWrites.h"
#include "RavoNotesAutomation/Service/NoteCreation.h"
#include "RavoNotesAutomation/Service/NoteFields.h"
#include "RavoNotesAutomation/Service/NoteMetadataWrites.h"
#include "RavoNotesAutomation/Service/NoteTextWrites.h"
#include "RavoNotesAutomation/Service/TagNames.h"
#include "RavoNotesAutomation/XCallback/XCallbackExecutor.h"
#include "RavoNotesAutomation/XCallback/XCallbackTextPlacement.h"
#include "RavoNotesAutomation/XCallback/internal/ExecutorSupport.h"
#include "RavoNotesCore/Conversion/HTMLToMarkdown.h"
#include "RavoNotesCore/Settings/XCallbackReceipts.h"
#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo {

using xcallback_detail::failing;

namespace {

const XCallbackFailure missingToken(4, "Invalid or missing token");

XCallbackFailure lockedNote(const Note& note) {
  return XCallbackFailure(3, "Note is locked: " + note.id);
}

// The most embedded picture bytes an HTML body may bring, one picture or all.
constexpr std::int64_t maxHTMLImageBytes = 20'971'520;  // 20 MB

struct ConvertedBody {
  std::string text;
  std::vector<ImportedAttachment> images;
};

// An HTML body as Markdown with its embedded pictures, within the smaller of
// the attachment limit and 20 MB for each picture and for all of them.
ConvertedBody convertedHTML(const std::string& html, const std::optional<std::string>& url,
                            std::int64_t maxAttachmentBytes) {
  const std::int64_t limit = std::min(maxAttachmentBytes, maxHTMLImageBytes);
  HTMLToMarkdown::Options options;
  options.imageLimits = HTMLToMarkdown::ImageLimits{limit, limit};
  if (url && !unicode::trimmed(*url).empty()) options.baseURL = unicode::trimmed(*url);
  options.makesTitle = true;
  HTMLToMarkdown::Result result = HTMLToMarkdown::convert(html, options);
  const XCallbackFailure tooLarge(1, "The HTML images are larger than " + describeByteLimit(limit));
  if (result.oversizedImages > 0) throw tooLarge;
  std::int64_t total = 0;
  for (const ImportedAttachment& image : result.images) {
    const auto size = static_cast<std::int64_t>(image.data.size());
    total += size;
    if (size > limit || total > limit) throw tooLarge;
    if (!sanitizedFilename(image.filename)) throw XCallbackFailure(1, "Invalid image name: " + image.filename);
  }
  return ConvertedBody{std::move(result.markdown), std::move(result.images)};
}

// Where add-text's text or add-file's link goes in the note's current text.
struct Placement {
  std::string addition;
  XCallbackMode mode = XCallbackMode::append;
  bool joinsLastLine = false;  // append runs on at the end of the last line
  std::optional<std::string> header;
  TagPosition tagPosition = TagPosition::bottom;

  [[nodiscard]] std::string apply(const NoteSections& sections) const {
    std::optional<std::size_t> section;
    if (header) section = XCallbackTextPlacement::headerSection(*header, sections);
    std::optional<NoteSections::Target> target;
    if (section) target = NoteSections::Target::section(*section);
    switch (mode) {
      case XCallbackMode::prepend:
        return EditEngine::insert(addition, InsertPosition::beginning, target, sections, tagPosition).text;
      case XCallbackMode::append:
        if (joinsLastLine) {
          if (auto joined = XCallbackTextPlacement::joinOntoLastLine(addition, section, sections, tagPosition)) {
            return *joined;
          }
        }
        return EditEngine::insert(addition, InsertPosition::end, target, sections, tagPosition).text;
      case XCallbackMode::replaceAll:
      case XCallbackMode::replace:
        if (section) {
          const std::string& heading = sections.sections()[*section].headingLine;
          return EditEngine::replaceSection(heading + "\n" + addition, sections, target);
        }
        if (mode == XCallbackMode::replaceAll) return addition;
        return XCallbackTextPlacement::replaceBelowTitle(addition, sections.text());
    }
    return sections.text();
  }
};

}  // namespace

XCallbackOutcome XCallbackExecutor::openNote(const XCallbackRequest& request) {
  const bool authorized = authorize(request);
  const Note note = resolveNote(request);
  XCallbackOutcome outcome;
  outcome.ui = openingIntent(request, note.id, request.value("header"), request.value("search"));
  if (note.isLocked) {
    outcome.failure = lockedNote(note);
    return outcome;
  }
  if (request.flag("pin") == true) {
    failing([&] { (void)updatePins(service_, *library_.store, NoteSelector::byId(note.id), {"global"}, true); });
  }
  outcome.success = XCallbackPairs{};
  if (!authorized) return outcome;
  const NoteRecord record = failing([&] { return service_.recordAfterWrite(note.id, false); });
  std::vector<JSONValue> tags(record.tags.begin(), record.tags.end());
  *outcome.success = XCallbackPairs{
      {"note", record.content.value_or("")},
      {"identifier", record.id},
      {"title", record.title},
      {"tags", JSONValue(JSONValue::Array(std::move(tags))).text(false)},
      {"is_trashed", std::string(record.location == NoteLocation::trash ? "yes" : "no")},
      {"modificationDate", isoTimestamp(record.modified)},
      {"creationDate", isoTimestamp(record.created)},
  };
  return outcome;
}

XCallbackOutcome XCallbackExecutor::create(const XCallbackRequest& request) {
  const bool authorized = authorize(request);
  // Creating requests take turns from the receipt lookup to the recording,
  // so a request sent twice at once (by two processes too) makes one note.
  std::optional<fs::FileLock> turn;
  try {
    fs::FileLock::Options options;
    options.blocking = true;
    turn = fs::FileLock::acquire(library_.paths.root() / std::string(createLockFileName), options);
  } catch (const std::system_error& error) {
    throw XCallbackFailure(6, std::string("The library folder could not be locked: ") + error.code().message());
  }
  return createOnce(request, authorized);
}

XCallbackOutcome XCallbackExecutor::createOnce(const XCallbackRequest& request, bool authorized) {
  const std::string text = bodyText(request);
  std::optional<std::string> clipboard;
  if (request.flag("clipboard") == true) clipboard = text;
  const std::string fingerprint = XCallbackReceipts::fingerprint("create", request.params, clipboard);
  const XCallbackReceipts receipts(library_.database);

  XCallbackOutcome outcome;
  outcome.receipt = fingerprint;
  if (const auto existing = receipts.noteID(fingerprint, context_.now())) {
    outcome.ui = openingIntent(request, *existing, std::nullopt, std::nullopt);
    outcome.success = XCallbackPairs{{"identifier", *existing}};
    if (authorized) {
      const NoteRecord record = failing([&] { return service_.recordAfterWrite(*existing, false); });
      outcome.success->emplace_back("title", record.title);
    }
    return outcome;
  }

  ConvertedBody converted{text, {}};
  if (const auto type = request.raw("type"); type && unicode::lowercased(*type) == "html") {
    converted = convertedHTML(text, request.raw("url"), context_.maxAttachmentBytes);
  }
  const std::string body = stamped(converted.text, request);
  const std::optional<std::string> title = normalizedTitle(request.raw("title"));
  const std::optional<FileParameter> file = fileParameter(request);
  const std::vector<std::string> tags = failing([&] { return parseTagList(request.raw("tags")); });
  if (!title && unicode::trimmed(body).empty() && converted.images.empty() && !file) {
    throw XCallbackFailure(1, "Empty notes are not allowed");
  }

  std::optional<std::string> created;
  NoteRecord record;
  try {
    NewNote note{.title = title, .content = body, .tags = tags};
    note.afterCreate = [&](const std::string& id) {
      created = id;
      if (afterCreateHook) afterCreateHook(id);
    };
    record = createNote(service_, note);
    for (const ImportedAttachment& image : converted.images) {
      try {
        // The Markdown already names the picture; the stored name is the same
        // because the note has no other attachment yet.
        (void)attachments_.add(image.data, image.filename, record.id);
      } catch (const Error& error) {
        throw XCallbackFailure(6, "An image could not be stored: " + error.description());
      }
    }
    if (file) {
      (void)addAttachment(service_, attachments_, NoteSelector::byId(record.id), file->bytes, file->filename, false,
                          tagPosition());
    }
    if (request.flag("pin") == true) {
      (void)updatePins(service_, *library_.store, NoteSelector::byId(record.id), {"global"}, true);
    }
  } catch (...) {
    const XCallbackFailure failure = xcallback_detail::failureOf(std::current_exception());
    if (created) removeHalfCreatedNote(*created, failure);
    throw failure;
  }
  receipts.record(fingerprint, record.id, context_.now());
  outcome.ui = openingIntent(request, record.id, std::nullopt, std::nullopt);
  outcome.success = XCallbackPairs{{"identifier", record.id}};
  if (authorized) outcome.success->emplace_back("title", record.title);
  return outcome;
}

void XCallbackExecutor::removeHalfCreatedNote(const std::string& noteId, const XCallbackFailure& cause) {
  try {
    if (deleteNotes) {
      deleteNotes({noteId});
    } else {
      library_.store->deletePermanently(noteId);
    }
  } catch (...) {
    const XCallbackFailure removal = xcallback_detail::failureOf(std::current_exception());
    throw XCallbackFailure(6, "The note was only partly created and could not be removed (" + noteId +
                                  "): " + removal.message + ". Original error: " + cause.message);
  }
  throw cause;
}

XCallbackExecutor::AddingTarget XCallbackExecutor::addingTarget(const XCallbackRequest& request) {
  AddingTarget target;
  target.authorized = authorize(request);
  target.mode = parseXCallbackMode(request.raw("mode"));
  requireTokenForReplace(request, target.mode);
  target.note = resolveNote(request);
  return target;
}

std::optional<std::string> XCallbackExecutor::addingHeader(const XCallbackRequest& request, const Note& note) {
  if (note.isLocked) throw lockedNote(note);
  std::optional<std::string> header = request.value("header");
  if (header) failing([&] { (void)XCallbackTextPlacement::headerSection(*header, NoteSections(note.text)); });
  return header;
}

XCallbackOutcome XCallbackExecutor::addedOutcome(const XCallbackRequest& request, const AddingTarget& target,
                                                 bool withTitle) {
  XCallbackOutcome outcome;
  outcome.ui = openingIntent(request, target.note.id, std::nullopt, std::nullopt);
  if (!target.authorized) {
    outcome.success = XCallbackPairs{{"identifier", target.note.id}};
    return outcome;
  }
  const NoteRecord record = failing([&] { return service_.recordAfterWrite(target.note.id, false); });
  outcome.success = XCallbackPairs{{"note", record.content.value_or("")}};
  if (withTitle) outcome.success->emplace_back("title", record.title);
  return outcome;
}

XCallbackOutcome XCallbackExecutor::addText(const XCallbackRequest& request) {
  const AddingTarget target = addingTarget(request);
  const Note& note = target.note;
  const XCallbackMode mode = target.mode;
  const std::vector<std::string> tags = failing([&] { return parseTagList(request.raw("tags")); });
  const std::string text = stamped(bodyText(request), request);
  if (text.empty() && tags.empty()) throw XCallbackFailure(1, "Nothing to add: text is required");
  const std::optional<std::string> header = addingHeader(request, note);

  const NoteSelector selector = NoteSelector::byId(note.id);
  if (!text.empty()) {
    const Placement placement{.addition = text,
                              .mode = mode,
                              .joinsLastLine = request.flag("new_line") != true,
                              .header = header,
                              .tagPosition = tagPosition()};
    failing([&] {
      (void)service_.modifyNote(
          selector, false, nullptr, nullptr, [&](const Note& current, const NoteSections& sections) {
            std::string placed = placement.apply(sections);
            guardAttachmentRemovals(service_, AttachmentRemovalPolicy::forceFlag(false), current, placed);
            return placed;
          });
    });
  }
  if (!tags.empty()) {
    failing([&] {
      (void)updateTags(service_, selector, tags,
                       [&](const std::vector<std::string>& paths, const std::string& noteId, TagPosition position,
                           const WriteGuard& guard) {
                         library_.store->changeTags({.noteId = noteId,
                                                     .paths = paths,
                                                     .adding = true,
                                                     .position = position,
                                                     .now = context_.now(),
                                                     .preservingModifiedDate = false},
                                                    guard);
                       });
    });
  }
  return addedOutcome(request, target, true);
}

XCallbackOutcome XCallbackExecutor::addFile(const XCallbackRequest& request) {
  const AddingTarget target = addingTarget(request);
  const Note& note = target.note;
  const XCallbackMode mode = target.mode;
  if (!request.value("file") || !request.value("filename")) {
    throw XCallbackFailure(1, "file and filename are required");
  }
  const std::optional<FileParameter> file = fileParameter(request);
  const std::optional<std::string> header = addingHeader(request, note);

  const TagPosition position = tagPosition();
  failing([&] {
    (void)addAttachment(
        service_, attachments_, NoteSelector::byId(note.id), file->bytes, file->filename, false, position,
        [&](const std::string& link, const Note& current) {
          const Placement placement{
              .addition = link, .mode = mode, .joinsLastLine = false, .header = header, .tagPosition = position};
          std::string placed = placement.apply(NoteSections(current.text));
          guardAttachmentRemovals(service_, AttachmentRemovalPolicy::forceFlag(false), current, placed);
          return placed;
        });
  });
  return addedOutcome(request, target, false);
}

}  // namespace ravo
