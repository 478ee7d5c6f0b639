#include "RavoNotesAutomation/XCallback/XCallbackIntake.h"

#include "RavoNotesCore/Settings/XCallbackReceipts.h"
#include "RavoNotesCore/Support/Log.h"

namespace ravo {
namespace {

const log::Logger& intakeLog() {
  static const log::Logger logger("xcallback");
  return logger;
}

// A request that only knows where to send an error.
XCallbackRequest errorOnlyRequest(std::string_view url) {
  XCallbackRequest request;
  request.error = XCallbackRequest::errorURLOf(url);
  return request;
}

}  // namespace

XCallbackAnswer XCallbackIntake::handle(std::string_view url, bool applicationLocked) const {
  XCallbackRequest request;
  XCallbackAnswer answer;
  if (applicationLocked) {
    request = errorOnlyRequest(url);
    answer.outcome =
        XCallbackOutcome::failed(XCallbackFailure(6, "Ravo Notes is locked. Unlock it, then try again."), true);
  } else {
    try {
      request = XCallbackRequest::parse(url);
      XCallbackExecutor executor = makeExecutor();
      answer.outcome = executor.execute(request);
    } catch (const XCallbackFailure& failure) {
      request = errorOnlyRequest(url);
      answer.outcome = XCallbackOutcome::failed(failure, false);
    } catch (const std::exception& error) {
      request = errorOnlyRequest(url);
      answer.outcome = XCallbackOutcome::failed(XCallbackFailure(6, error.what()), false);
    }
  }
  if (show) {
    try {
      show(answer.outcome.ui);
    } catch (const std::exception& error) {
      intakeLog().error(std::string("x-callback step not shown: ") + error.what());
    }
  }
  answer.callback = answer.outcome.callbackURL(request);
  if (answer.callback && opener) {
    try {
      opener->open(*answer.callback);
    } catch (const std::exception& error) {
      intakeLog().error(std::string("callback not opened: ") + error.what());
    }
  }
  if (!answer.outcome.failure && answer.outcome.receipt) {
    XCallbackReceipts(database).settle(*answer.outcome.receipt, now ? now() : std::chrono::system_clock::now());
  }
  return answer;
}

}  // namespace ravo
