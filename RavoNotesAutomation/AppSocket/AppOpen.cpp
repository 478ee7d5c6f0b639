#include "RavoNotesAutomation/AppSocket/AppOpen.h"

#include "RavoNotesAutomation/AppSocket/AppSocket.h"
#include "RavoNotesAutomation/AppSocket/AppSocketClient.h"

namespace ravo {
namespace {

constexpr std::chrono::milliseconds connectTimeout{1000};
constexpr std::chrono::milliseconds ioTimeout{5000};

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string percentEncoded(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

AppSocketResponse ask(const AppSocketRequest& request, const AppPaths& paths, const AutomationContext& context) {
  return AppSocketClient::roundTrip(request, paths, socketsFolder(context), connectTimeout, ioTimeout);
}

bool isProductionLibrary(const AppPaths& paths, const AutomationContext& context) {
  if (AppPaths::isSameDirectory(paths.root(), context.production.root())) return true;
  const auto legacy = AppPaths::legacyProduction(context.production);
  return legacy && AppPaths::isSameDirectory(paths.root(), legacy->root());
}

}  // namespace

std::optional<std::string> AppOpenRequest::callbackURL(const std::string& noteId) const {
  std::vector<std::pair<std::string, std::string>> items = {{"id", noteId}};
  if (header) items.emplace_back("header", *header);
  if (edit) items.emplace_back("edit", "yes");
  if (newWindow) items.emplace_back("new_window", "yes");
  if (floating) items.emplace_back("float", "yes");
  if (selectionText) items.emplace_back("selection_text", *selectionText);
  if (selectionOffset) items.emplace_back("selection_offset", std::to_string(*selectionOffset));
  if (selectionLength) items.emplace_back("selection_length", std::to_string(*selectionLength));
  std::string url = "ravonotes://x-callback-url/open-note?";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) url += "&";
    url += percentEncoded(items[i].first) + "=" + percentEncoded(items[i].second);
  }
  return url;
}

OpenParams AppOpenRequest::params(const std::string& noteId) const {
  return OpenParams{noteId, header, edit, newWindow, floating, selectionText, selectionOffset, selectionLength};
}

std::filesystem::path socketsFolder(const AutomationContext& context) {
  return AppSocket::socketsFolder(context.environment, context.home);
}

void openNoteInApp(const AppOpenRequest& request, const AppPaths& paths, const AutomationContext& context,
                   const NoteLoader& loadNote) {
  bool running = true;
  try {
    (void)ask(AppSocketRequest{1, "ping", std::nullopt}, paths, context).unwrap();
  } catch (const AutomationError& error) {
    // Only the user's own library is worth starting the application for;
    // another library's "not running" is the answer.
    if (!AppSocketClient::isNotRunning(error) || !isProductionLibrary(paths, context)) throw;
    running = false;
  }
  const Note note = loadNote(request.selector);
  if (running) {
    (void)ask(AppSocketRequest{2, "open", request.params(note.id)}, paths, context).unwrap();
  } else {
    launchThroughURL(request, note.id, context);
  }
}

void launchThroughURL(const AppOpenRequest& request, const std::string& noteId, const AutomationContext& context) {
  const auto url = request.callbackURL(noteId);
  if (!url) throw AutomationError(ErrorCode::usage, "The note could not be put into a link");
  try {
    if (!context.launcher) throw std::runtime_error("no launcher");
    context.launcher(*url);
  } catch (const AutomationError&) {
    throw;
  } catch (...) {
    throw AutomationError(ErrorCode::appUnavailable, "Ravo Notes could not be launched");
  }
}

std::optional<SelectionResult> fetchAppSelection(const AppPaths& paths, const AutomationContext& context) {
  AppSocketResponse response;
  try {
    response = ask(AppSocketRequest{1, "getSelection", std::nullopt}, paths, context);
  } catch (const AutomationError& error) {
    if (AppSocketClient::isNotRunning(error)) return std::nullopt;
    throw;
  }
  SelectionResult selection = response.unwrap();
  if (!selection.noteId) return std::nullopt;
  return selection;
}

}  // namespace ravo
