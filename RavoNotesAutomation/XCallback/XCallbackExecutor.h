#pragma once
// Runs one parsed x-callback request against the library.
//
// The application's URL intake makes one executor per request and calls
// execute(), which checks the automation token, runs the action through the
// executor's own AutomationService (every write revision-checked, with
// retries) and returns what the windows should show and what to call back.
//
// The token: a request that carries a "token" parameter must carry the
// library's "automationToken" setting exactly (compared in constant time;
// different lengths never match; no request is authorized while no token is
// set), else it fails with code 4 whatever its action. Without a token a
// request may open notes, select lists, prepend or append text and files
// and create notes; every action that replaces text, trashes, archives,
// renames or deletes tags, lists tags or works on the selected note needs
// it, and only with it does a request get note contents back or see the
// detailed text of a failure.
//
// create is at most once per request while its receipt lives: a repeated
// request (same action, parameters and clipboard, whatever its token and
// callback URLs) is answered with the note the first one made. Creating
// requests of one library take turns on a lock file in the library folder,
// so two processes sending the same request at once make one note.
//
// Used on one thread; blocks on the library's database for every read and
// write and holds no lock across them except the create lock above.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesAutomation/Service/AutomationContext.h"
#include "RavoNotesAutomation/Service/AutomationLibrary.h"
#include "RavoNotesAutomation/Service/AutomationService.h"
#include "RavoNotesAutomation/XCallback/XCallbackOutcome.h"
#include "RavoNotesAutomation/XCallback/XCallbackRequest.h"
#include "RavoNotesCore/Attachments/AttachmentStore.h"
#include "RavoNotesCore/Database/NoteListItem.h"

namespace ravo {

class XCallbackExecutor {
 public:
  using TextSource = std::function<std::optional<std::string>()>;

  // `selectedNoteId` gives the id of the note open in the application's key
  // window (none when there is none); `clipboard` the clipboard's text.
  XCallbackExecutor(AutomationLibrary library, AutomationContext context, TextSource selectedNoteId,
                    TextSource clipboard);

  // Runs when create has stored a note; its error fails the request and the
  // note is removed again. None by default.
  std::function<void(const std::string& noteId)> afterCreateHook;
  // Replaces the removal of a half-created note. None by default.
  std::function<void(const std::vector<std::string>& noteIds)> deleteNotes;

  // Never throws: every failure is a failure outcome.
  [[nodiscard]] XCallbackOutcome execute(const XCallbackRequest& request);

  // Whether the request carries the valid token: false without a "token"
  // parameter; throws XCallbackFailure 4 for a token that does not match.
  [[nodiscard]] bool authorize(const XCallbackRequest& request) const;

  // Constant-time comparison: false for an empty stored token or different
  // lengths; the time depends only on the longer length.
  [[nodiscard]] static bool tokensMatch(std::string_view given, std::string_view stored);

  // The stamp "YYYY-MM-DD HH:MM" of the context's now in its calendar, a
  // line feed and the text (the stamp alone for an empty text), when
  // "timestamp" is yes; else the text.
  [[nodiscard]] std::string stamped(const std::string& text, const XCallbackRequest& request) const;

  // The name of the lock file that creating requests take turns on.
  static constexpr std::string_view createLockFileName = ".xcallback-create.lock";

 private:
  struct FileParameter {
    std::string bytes;
    std::string filename;
  };

  // The note an add-text or add-file request adds to, with its mode and
  // whether the request is authorized, checked in the order both report.
  struct AddingTarget {
    bool authorized = false;
    XCallbackMode mode{};
    Note note;
  };

  XCallbackOutcome run(const XCallbackRequest& request);

  // Shared by the action bodies.
  Note resolveNote(const XCallbackRequest& request);
  std::string bodyText(const XCallbackRequest& request) const;
  std::optional<FileParameter> fileParameter(const XCallbackRequest& request) const;
  XCallbackUIIntent openingIntent(const XCallbackRequest& request, const std::string& noteId,
                                  const std::optional<std::string>& header,
                                  const std::optional<std::string>& find) const;
  void requireTokenForReplace(const XCallbackRequest& request, XCallbackMode mode) const;
  TagPosition tagPosition();
  NoteSort noteSort();

  // Action bodies.
  XCallbackOutcome openNote(const XCallbackRequest& request);
  XCallbackOutcome create(const XCallbackRequest& request);
  XCallbackOutcome createOnce(const XCallbackRequest& request, bool authorized);
  XCallbackOutcome addText(const XCallbackRequest& request);
  XCallbackOutcome addFile(const XCallbackRequest& request);
  AddingTarget addingTarget(const XCallbackRequest& request);
  // The "header" parameter after refusing a locked note; a header the note
  // lacks fails.
  std::optional<std::string> addingHeader(const XCallbackRequest& request, const Note& note);
  // The note opened in the interface, and the added note's text (and title)
  // for an authorized caller, else its id.
  XCallbackOutcome addedOutcome(const XCallbackRequest& request, const AddingTarget& target, bool withTitle);
  XCallbackOutcome listTags(const XCallbackRequest& request);
  XCallbackOutcome openTag(const XCallbackRequest& request);
  XCallbackOutcome renameTag(const XCallbackRequest& request);
  XCallbackOutcome deleteTag(const XCallbackRequest& request);
  XCallbackOutcome move(const XCallbackRequest& request, NoteLocation target);
  XCallbackOutcome showList(const XCallbackRequest& request, const SidebarScope& scope,
                            const std::optional<std::string>& search);
  XCallbackOutcome search(const XCallbackRequest& request);
  std::string notesJSON(const std::vector<NoteListItem>& items, bool includeTags);
  void removeHalfCreatedNote(const std::string& noteId, const XCallbackFailure& cause);

  // Constant after construction.
  AutomationLibrary library_;
  AutomationContext context_;
  TextSource selectedNoteId_;
  TextSource clipboard_;
  AutomationService service_;
  AttachmentStore attachments_;
};

}  // namespace ravo
