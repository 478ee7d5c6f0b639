#include "RavoNotesAutomation/XCallback/XCallbackExecutor.h"

#include <unicode/ucal.h>

#include "RavoNotesAutomation/Service/AttachmentWrites.h"
#include "RavoNotesAutomation/Service/LibraryErrors.h"
#include "RavoNotesAutomation/Service/NoteResolution.h"
#include "RavoNotesAutomation/XCallback/internal/ExecutorSupport.h"
#include "RavoNotesCore/Settings/Settings.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {

namespace xcallback_detail {

XCallbackFailure failureOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const XCallbackFailure& failure) {
    return failure;
  } catch (const AutomationError& automation) {
    return xcallbackFailure(automation);
  } catch (const Error& other) {
    return XCallbackFailure(6, other.description());
  } catch (const std::exception& other) {
    return XCallbackFailure(6, other.what());
  } catch (...) {
    return XCallbackFailure(6, "The action failed");
  }
}

}  // namespace xcallback_detail

using xcallback_detail::failing;

namespace {

NoteRecord::AttachmentExists attachmentExistence(const AutomationLibrary& library) {
  auto store = std::make_shared<AttachmentStore>(library.paths, library.database);
  return [store](const std::string& filename, const std::string& noteId, Database& db) {
    return store->url(filename, noteId, db).has_value();
  };
}

// Year, month, day, hour and minute of an instant in an IANA time zone (UTC
// when the zone is unknown).
std::array<int, 5> wallClock(std::chrono::system_clock::time_point now, const std::string& zone) {
  const std::u16string zoneID = unicode::toUtf16(zone);
  UErrorCode status = U_ZERO_ERROR;
  UCalendar* calendar =
      ucal_open(zoneID.data(), static_cast<int32_t>(zoneID.size()), "en_US_POSIX", UCAL_GREGORIAN, &status);
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    calendar = ucal_open(u"UTC", 3, "en_US_POSIX", UCAL_GREGORIAN, &status);
  }
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  ucal_setMillis(calendar, static_cast<UDate>(millis), &status);
  std::array<int, 5> fields = {ucal_get(calendar, UCAL_EXTENDED_YEAR, &status),
                               ucal_get(calendar, UCAL_MONTH, &status) + 1, ucal_get(calendar, UCAL_DATE, &status),
                               ucal_get(calendar, UCAL_HOUR_OF_DAY, &status), ucal_get(calendar, UCAL_MINUTE, &status)};
  ucal_close(calendar);
  return fields;
}

}  // namespace

XCallbackExecutor::XCallbackExecutor(AutomationLibrary library, AutomationContext context, TextSource selectedNoteId,
                                     TextSource clipboard)
    : library_(std::move(library)),
      context_(std::move(context)),
      selectedNoteId_(std::move(selectedNoteId)),
      clipboard_(std::move(clipboard)),
      service_(library_.database, library_.store, context_, NoteScope::unrestricted(), attachmentExistence(library_)),
      attachments_(library_.paths, library_.database) {}

XCallbackOutcome XCallbackExecutor::execute(const XCallbackRequest& request) {
  bool detailed = false;
  try {
    detailed = authorize(request);
  } catch (const XCallbackFailure&) {
    detailed = false;
  }
  try {
    (void)authorize(request);
    return run(request);
  } catch (...) {
    return XCallbackOutcome::failed(xcallback_detail::failureOf(std::current_exception()), detailed);
  }
}

bool XCallbackExecutor::tokensMatch(std::string_view given, std::string_view stored) {
  if (stored.empty()) return false;
  const std::size_t longer = std::max(given.size(), stored.size());
  std::size_t difference = given.size() ^ stored.size();
  for (std::size_t i = 0; i < longer; ++i) {
    const auto a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0U;
    const auto b = i < stored.size() ? static_cast<unsigned char>(stored[i]) : 0U;
    difference |= a ^ b;
  }
  return difference == 0;
}

bool XCallbackExecutor::authorize(const XCallbackRequest& request) const {
  const auto given = request.raw("token");
  if (!given) return false;
  std::string stored;
  try {
    stored = Settings(library_.database).value(SettingKeys::automationToken());
  } catch (...) {
    stored.clear();  // an unreadable setting counts as no token
  }
  if (!tokensMatch(*given, stored)) throw XCallbackFailure(4, "Invalid or missing token");
  return true;
}

XCallbackOutcome XCallbackExecutor::run(const XCallbackRequest& request) {
  switch (request.action) {
    case XCallbackAction::openNote:
      return openNote(request);
    case XCallbackAction::create:
      return create(request);
    case XCallbackAction::addText:
      return addText(request);
    case XCallbackAction::addFile:
      return addFile(request);
    case XCallbackAction::tags:
      return listTags(request);
    case XCallbackAction::openTag:
      return openTag(request);
    case XCallbackAction::renameTag:
      return renameTag(request);
    case XCallbackAction::deleteTag:
      return deleteTag(request);
    case XCallbackAction::trash:
      return move(request, NoteLocation::trash);
    case XCallbackAction::archive:
      return move(request, NoteLocation::archive);
    case XCallbackAction::untagged:
      return showList(request, SidebarScope::untagged(), request.raw("search"));
    case XCallbackAction::todo:
      return showList(request, SidebarScope::todo(), request.raw("search"));
    case XCallbackAction::today:
      return showList(request, SidebarScope::today(), request.raw("search"));
    case XCallbackAction::locked:
      return {.ui = selectIntent(request, SidebarScope::locked(), request.raw("search")), .success = XCallbackPairs{}};
    case XCallbackAction::search:
      return search(request);
    case XCallbackAction::grabURL:
      throw XCallbackFailure(5, "grab-url is not supported: Ravo Notes does not fetch web pages");
    case XCallbackAction::openWorkspace: {
      const auto name = request.value("name");
      if (!name) throw XCallbackFailure(1, "name is required");
      return {.ui = xcallbackUI::OpenWorkspace{*name}, .success = XCallbackPairs{}};
    }
    case XCallbackAction::closeWorkspace:
      return {.ui = xcallbackUI::CloseWorkspace{}, .success = XCallbackPairs{}};
  }
  throw XCallbackFailure(5, "Action not supported");
}

Note XCallbackExecutor::resolveNote(const XCallbackRequest& request) {
  NoteSelector selector;
  if (request.flag("selected") == true) {
    if (!authorize(request)) throw XCallbackFailure(4, "Invalid or missing token");
    const std::optional<std::string> selected = selectedNoteId_ ? selectedNoteId_() : std::nullopt;
    if (!selected || selected->empty()) throw XCallbackFailure(2, "Note not found: no note is selected");
    selector = NoteSelector::byId(*selected);
  } else if (auto id = request.value("id")) {
    selector = NoteSelector::byId(*id);
  } else if (auto title = request.value("title")) {
    selector = NoteSelector::byTitle(*title);
  } else {
    throw XCallbackFailure(1, "Note ID or title is required");
  }
  const AutomationError notFound(ErrorCode::noteNotFound, "Note not found: " + selector.text);
  Note note;
  try {
    note = service_.read([&](Database& db) { return ::ravo::resolveNote(selector, NoteScope::unrestricted(), db); });
  } catch (const AutomationError& error) {
    XCallbackFailure failure = xcallbackFailure(error);
    if (failure.code == 2) failure.message = notFound.message;
    throw failure;
  }
  if (request.flag("exclude_trashed") == true && note.location == NoteLocation::trash) {
    throw xcallbackFailure(notFound);
  }
  return note;
}

std::string XCallbackExecutor::bodyText(const XCallbackRequest& request) const {
  if (request.flag("clipboard") == true) return (clipboard_ ? clipboard_() : std::nullopt).value_or("");
  return request.raw("text").value_or("");
}

std::string XCallbackExecutor::stamped(const std::string& text, const XCallbackRequest& request) const {
  if (request.flag("timestamp") != true) return text;
  const auto [year, month, day, hour, minute] = wallClock(context_.now(), context_.calendar);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d", year, month, day, hour, minute);
  return text.empty() ? std::string(stamp) : std::string(stamp) + "\n" + text;
}

std::optional<XCallbackExecutor::FileParameter> XCallbackExecutor::fileParameter(
    const XCallbackRequest& request) const {
  const auto file = request.value("file");
  const auto filename = request.value("filename");
  if (!file && !filename) return std::nullopt;
  if (!file || !filename) throw XCallbackFailure(1, "file and filename must be given together");
  if (!sanitizedFilename(*filename)) throw XCallbackFailure(1, "Invalid filename: " + *filename);
  const std::int64_t limit = context_.maxAttachmentBytes;
  const std::int64_t maxEncoded = 4 * ((limit + 2) / 3);
  const XCallbackFailure tooLarge(1, "Attachment is larger than " + describeByteLimit(limit));
  if (static_cast<std::int64_t>(file->size()) > 2 * maxEncoded) throw tooLarge;
  const std::string encoded = xcallback_detail::withoutWhitespace(*file);
  if (static_cast<std::int64_t>(encoded.size()) > maxEncoded) throw tooLarge;
  std::optional<std::string> bytes = xcallback_detail::base64Decoded(encoded);
  if (!bytes || bytes->empty()) throw XCallbackFailure(1, "file is not valid base64");
  if (static_cast<std::int64_t>(bytes->size()) > limit) throw tooLarge;
  return FileParameter{std::move(*bytes), *filename};
}

XCallbackUIIntent XCallbackExecutor::openingIntent(const XCallbackRequest& request, const std::string& noteId,
                                                   const std::optional<std::string>& header,
                                                   const std::optional<std::string>& find) const {
  if (request.flag("open_note") == false) return xcallbackUI::None{};
  return xcallbackUI::OpenNote{.id = noteId,
                               .header = header,
                               .newWindow = request.flag("new_window") == true,
                               .floating = request.flag("float") == true,
                               .edit = request.flag("edit") == true,
                               .find = find,
                               .showWindow = request.flag("show_window").value_or(true)};
}

void XCallbackExecutor::requireTokenForReplace(const XCallbackRequest& request, XCallbackMode mode) const {
  if (mode != XCallbackMode::replaceAll && mode != XCallbackMode::replace) return;
  if (!authorize(request)) throw XCallbackFailure(4, "Invalid or missing token");
}

TagPosition XCallbackExecutor::tagPosition() {
  return failing([&] { return Settings(library_.database).tagPosition(); });
}

NoteSort XCallbackExecutor::noteSort() {
  return failing([&] { return Settings(library_.database).noteSort(); });
}

}  // namespace ravo
