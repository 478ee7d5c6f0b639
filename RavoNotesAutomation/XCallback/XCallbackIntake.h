#pragma once
// The road of one incoming x-callback URL, as the application's URL intake
// takes it: parse, answer at once while the application is locked, else run
// the request with an executor; show what the outcome asks for; open the
// callback URL; settle the request's receipt once it was answered.
//
// Callback URLs are handed to the desktop's URL handler (through the
// CallbackOpener interface) as one argument; nothing is ever run from them,
// and their schemes were vetted by XCallbackOutcome::callbackURL.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesAutomation/Service/AutomationContext.h"
#include "RavoNotesAutomation/XCallback/XCallbackExecutor.h"
#include "RavoNotesAutomation/XCallback/XCallbackOutcome.h"
#include "RavoNotesCore/Database/AppDatabase.h"

namespace ravo {

// Opens a callback URL in the program that registered its scheme.
class CallbackOpener {
 public:
  virtual ~CallbackOpener() = default;
  // Throws when the URL could not be handed over.
  virtual void open(const std::string& url) = 0;
};

// The desktop's URL handler: the context's launcher (the system's URL
// opener, started without a shell, the URL its only argument).
class DesktopCallbackOpener : public CallbackOpener {
 public:
  explicit DesktopCallbackOpener(AutomationContext::Launcher launcher) : launcher_(std::move(launcher)) {}
  void open(const std::string& url) override { launcher_(url); }

 private:
  AutomationContext::Launcher launcher_;
};

struct XCallbackAnswer {
  XCallbackOutcome outcome;
  std::optional<std::string> callback;  // the URL that was opened
};

struct XCallbackIntake {
  // The executor for a request; called only when the URL parsed and the
  // application is not locked.
  std::function<XCallbackExecutor()> makeExecutor;
  // Performs the outcome's user-interface step (on the caller's thread).
  std::function<void(const XCallbackUIIntent&)> show;
  CallbackOpener* opener = nullptr;
  AppDatabase database;
  AutomationContext::Clock now;

  // Answers one URL; never throws. A callback the opener refuses is logged.
  XCallbackAnswer handle(std::string_view url, bool applicationLocked) const;
};

}  // namespace ravo
