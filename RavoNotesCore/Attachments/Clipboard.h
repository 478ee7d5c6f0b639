#pragma once
// The system clipboard as the attachment subsystem sees it.
//
// The application implements it over the desktop's clipboard; tests use a
// fake. Only the change count is needed: a number that changes whenever the
// clipboard's contents change (the application raises it on every owner
// change it observes). Implementations must be callable from any thread.
#include <cstdint>

namespace ravo {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  [[nodiscard]] virtual std::int64_t changeCount() const = 0;
};

}  // namespace ravo
