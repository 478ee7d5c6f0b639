#pragma once
// Logging facade over the system log (syslog).
//
// Every line goes to syslog under the identity "com.quartzfieldhen.quendrel",
// prefixed with its category ("[store] ..."). Values that may be private are
// wrapped with log::privateValue(), which prints "<private>" unless the
// environment sets RAVONOTES_LOG_PRIVATE=1 (for a developer's own machine).
// RAVONOTES_LOG_STDERR=1 mirrors every line to standard error.
//
// Tests install a sink to see what was logged. All members are thread-safe.
#include <functional>
#include <string>
#include <string_view>

namespace ravo::log {

enum class Level { debug, info, notice, error, fault };

inline constexpr std::string_view subsystem = "com.quartzfieldhen.quendrel";

class Logger {
 public:
  explicit Logger(std::string category);

  void debug(std::string_view message) const;
  void info(std::string_view message) const;
  void notice(std::string_view message) const;
  void error(std::string_view message) const;
  void fault(std::string_view message) const;
  void write(Level level, std::string_view message) const;

  [[nodiscard]] const std::string& category() const { return category_; }

 private:
  std::string category_;
};

// Marks a value that may identify the user or their data.
[[nodiscard]] std::string privateValue(std::string_view value);

using Sink = std::function<void(Level, std::string_view category, std::string_view message)>;

// Replaces where log lines go (nullptr restores syslog). For tests.
void setSink(Sink sink);

[[nodiscard]] std::string_view levelName(Level level);

}  // namespace ravo::log
