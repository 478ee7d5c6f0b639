#include "RavoNotesCore/Database/ObservationToken.h"

namespace ravo {

ObservationToken::ObservationToken(std::function<void()> onCancel) : state_(std::make_unique<State>()) {
  state_->onCancel = std::move(onCancel);
}

ObservationToken& ObservationToken::operator=(ObservationToken&& other) noexcept {
  if (this != &other) {
    cancel();
    state_ = std::move(other.state_);
  }
  return *this;
}

ObservationToken::~ObservationToken() {
  cancel();
}

void ObservationToken::cancel() {
  if (!state_) return;
  std::function<void()> action;
  {
    std::lock_guard lock(state_->mutex);
    action.swap(state_->onCancel);
  }
  if (action) action();
}

}  // namespace ravo
