#pragma once
// A stand-in for the application's request handling: records every request
// and answers with the selection last set; block() holds answers until release().
//
// Header-only: it uses the automation library, which only the automation
// test programs link.
#include <condition_variable>
#include <mutex>
#include <vector>

#include "RavoNotesAutomation/AppSocket/AppSocketServer.h"

namespace ravo::testing {

class FakeAppHandler : public AppRequestHandler {
 public:
  AppSocketResponse handle(const AppSocketRequest& request) override {
    std::unique_lock guard(lock_);
    requests_.push_back(request);
    released_.wait(guard, [&] { return !blocked_; });
    return AppSocketResponse{request.id, selection_, std::nullopt};
  }
  void setSelection(SelectionResult selection) {
    std::lock_guard guard(lock_);
    selection_ = std::move(selection);
  }
  SelectionResult selection() {
    std::lock_guard guard(lock_);
    return selection_;
  }
  std::vector<AppSocketRequest> requests() {
    std::lock_guard guard(lock_);
    return requests_;
  }
  void block() {
    std::lock_guard guard(lock_);
    blocked_ = true;
  }
  void release() {
    {
      std::lock_guard guard(lock_);
      blocked_ = false;
    }
    released_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable released_;
  bool blocked_ = false;
  std::vector<AppSocketRequest> requests_;
  SelectionResult selection_{"NOTE-1", 4, 3, "abc"};
};

}  // namespace ravo::testing
