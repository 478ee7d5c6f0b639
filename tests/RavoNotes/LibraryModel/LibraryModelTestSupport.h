#pragma once
// A library window's model over a temporary library, a fixed clock and a
// manual main loop; the cross-process notification is a handler the test
// calls itself.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RavoNotes/LibraryModel/LibraryModel.h"
#include "TestSupport/LibraryBuilder.h"

namespace ravo::testing {

inline Date libraryStart() {
  return Date(std::chrono::seconds(1767225600));
}

class LibraryModelFixture : public ::testing::Test {
 protected:
  LibraryBuilder library{libraryStart()};
  std::shared_ptr<ManualExecutor> mainLoop = std::make_shared<ManualExecutor>();
  Date now = libraryStart() + std::chrono::hours(24 * 30);
  std::function<void()> postChange;  // the notifier's handler; empty once cancelled
  std::vector<LibraryProperty> changes;
  std::optional<ObservationToken> changesToken;

  // Deliveries still queued hold their observation, and it holds the loop.
  void TearDown() override { mainLoop->runPending(); }

  LibraryModel::Services services() {
    LibraryModel::Services s{library.database(), library.store(), mainLoop};
    s.now = [this] { return now; };
    s.observeChanges = [this](std::function<void()> handler) {
      postChange = std::move(handler);
      return ObservationToken([this] { postChange = nullptr; });
    };
    return s;
  }

  std::shared_ptr<LibraryModel> makeModel(const std::function<void(LibraryModel::Services&)>& adjust = {}) {
    LibraryModel::Services s = services();
    if (adjust) adjust(s);
    std::shared_ptr<LibraryModel> model = LibraryModel::create(std::move(s));
    mainLoop->runPending();
    changesToken = model->observe([this](LibraryProperty property) { changes.push_back(property); });
    return model;
  }

  static std::vector<std::string> ids(const std::vector<NoteListItem>& items) {
    std::vector<std::string> out;
    for (const NoteListItem& item : items) out.push_back(item.id);
    return out;
  }
};

}  // namespace ravo::testing
