#pragma once
// The system clipboard as the attachment subsystem sees it.
//
// The application implements it over the desktop's clipboard; tests use a
// fake. The attachment subsystem needs only the change count: a number that
// changes whenever the clipboard's contents change (the application raises it
// on every owner change it observes). Templates also read the text on it.
// Implementations must be callable from any thread.
#include <cstdint>
#include <optional>
#include <string>

namespace ravo {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  [[nodiscard]] virtual std::int64_t changeCount() const = 0;
  // The plain text on the clipboard (UTF-8), or none when it holds no text.
  [[nodiscard]] virtual std::optional<std::string> text() const { return std::nullopt; }
};

}  // namespace ravo
