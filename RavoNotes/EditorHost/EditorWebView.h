#pragma once
// The web view that runs the editor page, and the two roads of the bridge:
//   - page to host: the page posts one object to the reply-capable script
//     message handler "bridge"; it is decoded as an EditorToHostMessage and
//     handed to the message handler, whose answer (a JSON value, or nothing)
//     becomes the resolution of the page's post. A body that does not decode
//     is logged (its text kept private) and the post fails with
//     "invalid bridge message".
//   - host to page: send() encodes a HostToEditorMessage and calls
//     `return await window.__quendrel.receive(JSON.parse(msg))` with the JSON
//     text as the one argument "msg"; the completion hears whether the page's
//     receiving function returned or failed.
//
// Each view has its own web context with the "quendrel-asset" scheme (marked
// secure, so the page may use the Web Crypto digest), its own user content
// manager and an ephemeral network session: the page keeps nothing between
// views.
//
// Main thread only. The object must outlive nothing it hands out: completions
// and messages that arrive after it is destroyed are dropped.
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "RavoNotes/EditorHost/AssetSchemeHandler.h"
#include "RavoNotesCore/EditorBridge/EditorToHostMessage.h"
#include "RavoNotesCore/EditorBridge/HostToEditorMessage.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace ravo::app {

class EditorWebView {
 public:
  // Answers one decoded page message: the reply value, or nothing for
  // messages the page does not await. Exceptions are caught, logged and
  // turned into a failed post.
  using MessageHandler = std::function<std::optional<nlohmann::json>(const EditorToHostMessage&)>;
  // Called once per send: nothing on success, else the failure's text.
  using SendCompletion = std::function<void(const std::optional<std::string>& error)>;

  // `pageRoot` is the folder the scheme serves as host "editor"; `sources`
  // what it serves beyond it.
  EditorWebView(const std::filesystem::path& pageRoot, MessageHandler onMessage, AssetSources sources = {});
  ~EditorWebView();
  EditorWebView(const EditorWebView&) = delete;
  EditorWebView& operator=(const EditorWebView&) = delete;

  // The web view as a widget to put into a window; owned by this object.
  [[nodiscard]] GtkWidget* widget() const;
  [[nodiscard]] WebKitWebView* webView() const;

  // Loads AssetSchemeHandler::editorPageURL.
  void loadEditorPage();
  void stopLoading();

  // What the view's navigations report. Each hook may be left empty; an
  // empty policy refuses every navigation but the editor page's.
  struct NavigationHooks {
    // Whether the main frame may go to `url`; `linkActivated` when the user
    // followed a link (in the page or into a new window).
    std::function<bool(const std::string& url, bool linkActivated)> allows;
    // A navigation committed (true) or failed (false).
    std::function<void(bool committed)> finished;
    // The page's web process ended.
    std::function<void()> terminated;
  };
  void setNavigationHooks(NavigationHooks hooks);

  // Sends one message to the page. An encoding failure (a number JSON cannot
  // hold) completes at once with its text and sends nothing.
  void send(const HostToEditorMessage& message, SendCompletion completion = nullptr);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace ravo::app
