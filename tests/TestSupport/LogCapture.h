#pragma once
// Collects every log line while alive (and restores the system log after).
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Support/Log.h"

namespace ravo::testing {

class LogCapture {
 public:
  struct Line {
    log::Level level;
    std::string category;
    std::string message;
  };
  LogCapture() {
    log::setSink([this](log::Level level, std::string_view category, std::string_view message) {
      std::lock_guard lock(mutex_);
      lines_.push_back({level, std::string(category), std::string(message)});
    });
  }
  ~LogCapture() { log::setSink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  [[nodiscard]] std::vector<Line> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // The messages at `level`, in order.
  [[nodiscard]] std::vector<std::string> messages(log::Level level) const {
    std::vector<std::string> out;
    for (const Line& line : lines()) {
      if (line.level == level) out.push_back(line.message);
    }
    return out;
  }
  // True when a line of `category` said exactly `message` at `level`.
  [[nodiscard]] bool logged(log::Level level, std::string_view category, std::string_view message) const {
    for (const Line& line : lines()) {
      if (line.level == level && line.category == category && line.message == message) return true;
    }
    return false;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace ravo::testing
