#pragma once
// A window with the real editor page in a real web view, driven through the
// bridge as the application drives it. The harness plays the host: it keeps
// the note's text, replays every posted change set on it with ChangeSet and
// answers as a note session would (acked with the next revision), unless a
// test asks it to refuse.
#include <webkit/webkit.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "RavoNotes/EditorHost/EditorWebView.h"
#include "RavoNotesCore/EditorBridge/EditorToHostMessage.h"
#include "RavoNotesCore/EditorBridge/HostToEditorMessage.h"

namespace ravo::testing {

class EditorPageHarness {
 public:
  EditorPageHarness();
  // A window whose view shows `pageURL` of the page folder instead of the
  // editor; nothing is awaited.
  explicit EditorPageHarness(const std::string& pageURL);
  ~EditorPageHarness();

  // Loads `text` as note `noteId` at `revision` and waits until the page took it.
  void load(const std::string& noteId, const std::string& text, std::int64_t revision = 1, bool readOnly = false);

  // Sends one message; returns the page's failure text, if any, once it answered.
  std::optional<std::string> send(const HostToEditorMessage& message);
  // Sends without waiting.
  void post(const HostToEditorMessage& message, std::function<void(const std::optional<std::string>&)> done = {});
  void command(EditorCommandName name, std::map<std::string, CommandArgument> args = {});

  // Runs a script in the page and gives its value as JSON.
  nlohmann::json evaluate(const std::string& script);

  // Runs `body` as an asynchronous function with `argument` as its one
  // argument "json" (a JSON text) and gives its awaited value as JSON, or
  // the failure's text.
  [[nodiscard]] std::variant<nlohmann::json, std::string> callAsync(const std::string& body,
                                                                    const nlohmann::json& argument);

  // Runs the main loop until `done` holds; fails the test after a generous limit.
  bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20));
  // Waits until every change the page sent is answered and nothing is pending.
  void waitUntilSettled();
  // The page's SHA-256 of its text (through requestChecksum).
  std::string pageChecksum();

  // The messages of one kind the page posted, in order.
  template <typename T>
  std::vector<T> received() const {
    std::vector<T> out;
    for (const EditorToHostMessage& message : messages) {
      if (const T* value = std::get_if<T>(&message.payload)) out.push_back(*value);
    }
    return out;
  }
  template <typename T>
  std::size_t count() const {
    return received<T>().size();
  }

  WebKitWebView* webView() const { return view->webView(); }

  // The host's side of the note.
  std::string noteId;
  std::string hostText;
  std::int64_t revision = 0;
  // How the next change or recovery is answered: a reply to send instead of
  // accepting it.
  std::optional<ChangesReply> refuseNextChange;
  std::optional<ChangesReply> refuseRecovery;
  std::vector<std::string> recoveryTexts;
  std::vector<std::string> applyFailures;
  std::vector<EditorToHostMessage> messages;
  bool ready = false;

 private:
  std::optional<nlohmann::json> answer(const EditorToHostMessage& message);

  std::unique_ptr<app::EditorWebView> view;
  GtkWidget* window = nullptr;
  int requestCounter = 0;
};

}  // namespace ravo::testing
