#pragma once
// The handle that ends an observation (of the change notification, or of a
// database value). Cancelling runs the cancel action at most once, however
// often and from however many threads cancel() is called; destroying the
// token cancels it. Move-only.
#include <functional>
#include <memory>
#include <mutex>

namespace ravo {

class ObservationToken {
 public:
  ObservationToken() = default;  // a token that ends nothing
  explicit ObservationToken(std::function<void()> onCancel);
  ObservationToken(ObservationToken&&) noexcept = default;
  ObservationToken& operator=(ObservationToken&& other) noexcept;
  ObservationToken(const ObservationToken&) = delete;
  ObservationToken& operator=(const ObservationToken&) = delete;
  ~ObservationToken();

  // Ends the observation; later calls do nothing. The action runs outside the
  // token's lock, so it may block until a running delivery has finished.
  void cancel();

 private:
  struct State {
    std::mutex mutex;
    std::function<void()> onCancel;
  };
  std::unique_ptr<State> state_;
};

}  // namespace ravo
