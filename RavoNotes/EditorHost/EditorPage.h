#pragma once
// The editor page as the bridge controller reaches it: messages to the page
// and loads of the page. The application's page is a web view
// (WebKitEditorPage); tests put a fake in its place.
//
// Main thread only. Completions run on the main thread, each exactly once,
// unless the page is torn down or re-pointed first (see reload).
#include <functional>
#include <optional>
#include <string>

#include "RavoNotesCore/EditorBridge/HostToEditorMessage.h"

namespace ravo::app {

class EditorPage {
 public:
  // Nothing when the page's receiving function returned, else the failure.
  using SendCompletion = std::function<void(const std::optional<std::string>& error)>;
  // Whether the reload's navigation committed a fresh document.
  using ReloadCompletion = std::function<void(bool committed)>;

  virtual ~EditorPage() = default;

  // Hands one message to the page. A message that cannot be encoded
  // completes with its error before send returns and reaches no page.
  virtual void send(const HostToEditorMessage& message, SendCompletion completion) = 0;
  // Loads the editor page afresh. Every waiter of a reload still pending
  // hears the outcome of the latest one, in the order they asked; a page
  // that is replaced first never answers them.
  virtual void reload(ReloadCompletion completion) = 0;
  // Loads the editor page without anyone waiting for its commit.
  virtual void load() = 0;
  virtual void stopLoading() = 0;
};

}  // namespace ravo::app
