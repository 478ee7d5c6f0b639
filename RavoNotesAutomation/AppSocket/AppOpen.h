#pragma once
// Showing a note in the running application and asking it for its
// selection, shared by the ravonotes commands `app open` and
// `app get-selection` and the MCP tools app_open_note and app_get_selection.
//
// When the application is not running with the library, `open` starts it
// with an x-callback URL through the context's launcher (for the production
// library only); the selection is then simply "none".
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "RavoNotesAutomation/AppSocket/AppSocketMessages.h"
#include "RavoNotesAutomation/Service/AutomationContext.h"
#include "RavoNotesAutomation/Service/NoteSelector.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Library/AppPaths.h"

namespace ravo {

struct AppOpenRequest {
  NoteSelector selector;
  std::optional<std::string> header;
  bool edit = false;
  bool newWindow = false;
  bool floating = false;
  // Never together with selectionOffset; never empty.
  std::optional<std::string> selectionText;
  std::optional<std::int64_t> selectionOffset;  // UTF-8 bytes, not negative
  std::optional<std::int64_t> selectionLength;  // only with an offset

  // "ravonotes://x-callback-url/open-note?id=..." with every key and value
  // percent-encoded but for the 66 unreserved characters.
  [[nodiscard]] std::optional<std::string> callbackURL(const std::string& noteId) const;
  [[nodiscard]] OpenParams params(const std::string& noteId) const;

  friend bool operator==(const AppOpenRequest&, const AppOpenRequest&) = default;
};

// Resolves a request's selector to a note; throws AutomationError.
using NoteLoader = std::function<Note(const NoteSelector&)>;

// The sockets folder the context's environment and home folder give.
[[nodiscard]] std::filesystem::path socketsFolder(const AutomationContext& context);

// Pings the application; resolves the note; asks the running application to
// open it, or starts it through its URL when it is not running with the
// production library. Throws AutomationError; nothing is retried.
void openNoteInApp(const AppOpenRequest& request, const AppPaths& paths, const AutomationContext& context,
                   const NoteLoader& loadNote);
// Hands the callback URL to the context's launcher.
void launchThroughURL(const AppOpenRequest& request, const std::string& noteId, const AutomationContext& context);
// The application's selection, or none when it is not running with the
// library or shows no note. Throws AutomationError.
[[nodiscard]] std::optional<SelectionResult> fetchAppSelection(const AppPaths& paths, const AutomationContext& context);

}  // namespace ravo
