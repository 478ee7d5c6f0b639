#pragma once
// MobileXCallbackDispatcher: a self-contained runner of x-callback URLs
// ("ravonotes://x-callback-url/<action>?<parameters>") for a host that has a
// library open. Unlike XCallbackExecutor it works on the note store and the
// database directly, takes the expected token, the selected note and the
// clipboard from its host with every request, and answers with plain values
// and a navigation record instead of user-interface steps.
//
// The token rule: a request that carries "token" must carry the host's
// token (compared in constant time; different lengths never match; nothing
// matches while the host has no token). Without a token a request may open
// notes, select note lists and switch workspaces, and nothing more: every
// action that writes, trashes or archives (pinning by open-note included),
// the tag list, and any request naming the selected note need the token,
// because any program or web page can open such a URL. Only with the token
// does a request get note contents back.
//
// create is at most once per request while its receipt lives: a repeated
// request (same action, parameters and clipboard) is answered with the note
// the first one made, also when two processes send it at once (creating
// requests take turns on the executor's lock file in the library folder).
// grab-url downloads an https page through the context's fetcher (which
// never reaches this machine or a private network) and makes a note of it as
// create does of an HTML body; it is at most once per request too unless
// "wait" is "no".
//
// The token rule runs first, then the host's access gate, then the action.
// Parsing and callback URLs are pure; dispatch() blocks on the database and
// must be called from one thread at a time (the host's main thread).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesAutomation/Service/AutomationContext.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Database/NoteListItem.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Queries/SidebarScope.h"
#include "RavoNotesCore/Store/TagRewriteResult.h"
#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class NoteStore;

// Why a request was refused. The host words these for its user.
class MobileXCallbackFailure : public Error {
 public:
  enum class Kind { missingParameter, invalidRequest, unauthorized, locked, missingNote, emptyNote, missingHeader };
  explicit MobileXCallbackFailure(Kind kind, std::string parameter = {})
      : kind(kind), parameter(std::move(parameter)) {}
  // A short English text for logs ("Missing parameter: name", ...).
  [[nodiscard]] std::string description() const override;
  friend bool operator==(const MobileXCallbackFailure& a, const MobileXCallbackFailure& b) {
    return a.kind == b.kind && a.parameter == b.parameter;
  }

  Kind kind;
  std::string parameter;  // missingParameter only
};

struct MobileXCallbackRequest {
  std::string action;                             // the path without its "/", case-sensitive
  std::map<std::string, std::string> parameters;  // percent-decoded; "x-success" and "x-error" taken out
  std::optional<std::string> success;             // vetted callback URLs
  std::optional<std::string> failure;

  // The longest URL accepted, in bytes.
  static constexpr std::size_t maxURLBytes = 73'400'320;

  // Throws MobileXCallbackFailure invalidRequest for anything but an
  // x-callback URL of this application without user, password, port or
  // fragment, with no query item given twice, flags only "yes" or "no", and
  // callback URLs of an outside scheme (never file, data, script schemes or
  // this application's own).
  [[nodiscard]] static MobileXCallbackRequest parse(std::string_view url);

  // The callback URL with the values as query items (replacing items of the
  // same names, appended in key order); none without a URL or for one that
  // does not split into URL parts.
  [[nodiscard]] static std::optional<std::string> callbackURL(const std::optional<std::string>& url,
                                                              const std::map<std::string, std::string>& values);

  // The parameter when present and not empty.
  [[nodiscard]] std::optional<std::string> value(const std::string& name) const;
  // The parameter when present, else none.
  [[nodiscard]] std::optional<std::string> raw(const std::string& name) const;
  // True when the parameter is exactly "yes".
  [[nodiscard]] bool flag(const std::string& name) const;
};

// What a request gives back: values for the success callback, and what the
// host should show next.
struct MobileXCallbackResult {
  std::map<std::string, std::string> values;
  std::optional<std::string> noteID;
  std::optional<SidebarScope> scope;
  std::optional<std::string> query;
  std::optional<std::string> workspace;
  bool changesWorkspace = false;
  std::optional<std::string> header;
  std::optional<std::string> find;
  bool edit = false;
  std::optional<TagRewriteResult> tagRewrite;
  std::optional<std::string> renamedTagFrom;
  std::optional<std::string> renamedTagTo;
  std::optional<std::string> deletedTag;
  std::optional<std::string> receipt;
};

class MobileXCallbackDispatcher {
 public:
  // False while the library must not be touched (the host is locked).
  using AccessGate = std::function<bool()>;

  // The store must be the library's; the context gives the clock, the
  // calendar and the locale of searches.
  MobileXCallbackDispatcher(AppDatabase database, std::shared_ptr<const NoteStore> store, AutomationContext context,
                            AccessGate canAccess);

  // Runs one request. Throws MobileXCallbackFailure, and the AutomationError,
  // store and database errors of the steps it runs.
  [[nodiscard]] MobileXCallbackResult dispatch(const MobileXCallbackRequest& request,
                                               const std::optional<std::string>& token,
                                               const std::optional<std::string>& selectedNoteID,
                                               const std::optional<std::string>& clipboard);

  // `html` with every relative "src" and "href" value in quotes made
  // absolute against `base` (anchors and values with a scheme stay). Throws
  // invalidRequest when the base is not an http or https URL with a host.
  [[nodiscard]] static std::string absolutizingReferences(const std::string& html,
                                                          const std::optional<std::string>& base);

  // The token rule alone: whether a valid token was given; throws
  // unauthorized when a token is refused or one is needed and missing.
  [[nodiscard]] bool authorize(const MobileXCallbackRequest& request, const std::optional<std::string>& token) const;

  // Whether the action changes the library (the request's pin flag counts
  // for open-note).
  [[nodiscard]] static bool writes(const MobileXCallbackRequest& request);

 private:
  [[nodiscard]] Note targetNote(const MobileXCallbackRequest& request,
                                const std::optional<std::string>& selectedNoteID) const;
  [[nodiscard]] std::map<std::string, std::string> noteValues(const Note& note, bool tokenValid) const;
  [[nodiscard]] std::vector<NoteListItem> listItems(const SidebarScope& scope, const std::string& query) const;
  [[nodiscard]] std::string listJSON(const std::vector<NoteListItem>& items) const;
  [[nodiscard]] bool hasLockedNotes(const std::string& tagName) const;

  MobileXCallbackResult openNote(const MobileXCallbackRequest& request, bool tokenValid,
                                 const std::optional<std::string>& selectedNoteID);
  MobileXCallbackResult showList(const MobileXCallbackRequest& request, bool tokenValid);
  MobileXCallbackResult listTags();
  MobileXCallbackResult rewriteTag(const MobileXCallbackRequest& request);
  MobileXCallbackResult move(const MobileXCallbackRequest& request, const std::optional<std::string>& selectedNoteID);
  // create, grab-url, add-text and add-file (MobileXCallbackWrites.cpp).
  MobileXCallbackResult create(const MobileXCallbackRequest& request, const std::optional<std::string>& clipboard);
  MobileXCallbackResult createOnce(const MobileXCallbackRequest& request, const std::optional<std::string>& clipboard);
  MobileXCallbackResult addText(const MobileXCallbackRequest& request, bool tokenValid,
                                const std::optional<std::string>& selectedNoteID,
                                const std::optional<std::string>& clipboard);
  [[nodiscard]] std::string noteText(const MobileXCallbackRequest& request,
                                     const std::optional<std::string>& clipboard) const;
  // The HTML of grab-url (downloaded) or of create with "type" "html", and
  // the base its relative references resolve against; none for Markdown.
  struct HTMLBody {
    std::string html;
    std::optional<std::string> base;
  };
  [[nodiscard]] std::optional<HTMLBody> htmlBody(const MobileXCallbackRequest& request, const std::string& text) const;

  // Constant after construction.
  AppDatabase database_;
  std::shared_ptr<const NoteStore> store_;
  AutomationContext context_;
  AccessGate canAccess_;
};

}  // namespace ravo
