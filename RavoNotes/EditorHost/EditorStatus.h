#pragma once
// What menus, bars and panes read of one editor: whether it shows a note and
// may edit it, the page's format state, heading and selection, a counter of
// text loads, the locked note whose placeholder shows and a recovery error.
//
// Setters compare first and tell observers only of real changes; every
// raise of `textRevision` is told. Main thread only; observers are called
// synchronously, in the order they were added.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RavoNotesCore/EditorBridge/BridgeRecords.h"

namespace ravo::app {

class EditorStatus {
 public:
  using Observer = std::function<void()>;

  void observe(Observer observer) { observers_.push_back(std::move(observer)); }

  [[nodiscard]] bool isEditable() const { return isEditable_; }
  [[nodiscard]] bool showsNote() const { return showsNote_; }
  [[nodiscard]] const std::optional<FormatState>& formatState() const { return formatState_; }
  [[nodiscard]] std::optional<std::int64_t> currentHeading() const { return currentHeading_; }
  [[nodiscard]] const std::optional<SelectionRange>& selection() const { return selection_; }
  [[nodiscard]] std::int64_t textRevision() const { return textRevision_; }
  [[nodiscard]] const std::optional<std::string>& lockedNoteId() const { return lockedNoteId_; }
  [[nodiscard]] const std::optional<std::string>& recoveryError() const { return recoveryError_; }

  void setEditable(bool value) { set(isEditable_, value); }
  void setShowsNote(bool value) { set(showsNote_, value); }
  void setFormatState(std::optional<FormatState> value) { set(formatState_, std::move(value)); }
  void setCurrentHeading(std::optional<std::int64_t> value) { set(currentHeading_, value); }
  void setSelection(std::optional<SelectionRange> value) { set(selection_, value); }
  void raiseTextRevision() {
    ++textRevision_;
    notify();
  }
  void setLockedNoteId(std::optional<std::string> value) { set(lockedNoteId_, std::move(value)); }
  void setRecoveryError(std::optional<std::string> value) { set(recoveryError_, std::move(value)); }

 private:
  template <typename T>
  void set(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    notify();
  }
  void notify() const {
    for (const Observer& observer : observers_) observer();
  }

  bool isEditable_ = false;
  bool showsNote_ = false;
  std::optional<FormatState> formatState_;
  std::optional<std::int64_t> currentHeading_;
  std::optional<SelectionRange> selection_;
  std::int64_t textRevision_ = 0;
  std::optional<std::string> lockedNoteId_;
  std::optional<std::string> recoveryError_;
  std::vector<Observer> observers_;
};

}  // namespace ravo::app
