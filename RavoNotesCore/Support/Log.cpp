#include "RavoNotesCore/Support/Log.h"

#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace ravo::log {
namespace {

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

Sink& currentSink() {
  static Sink sink;
  return sink;
}

bool environmentFlag(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

int syslogPriority(Level level) {
  switch (level) {
    case Level::debug:
      return LOG_DEBUG;
    case Level::info:
      return LOG_INFO;
    case Level::notice:
      return LOG_NOTICE;
    case Level::error:
      return LOG_ERR;
    case Level::fault:
      return LOG_CRIT;
  }
  return LOG_INFO;
}

void openSyslogOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    static const std::string ident(subsystem);
    openlog(ident.c_str(), LOG_PID | LOG_NDELAY, LOG_USER);
  });
}

}  // namespace

std::string_view levelName(Level level) {
  switch (level) {
    case Level::debug:
      return "debug";
    case Level::info:
      return "info";
    case Level::notice:
      return "notice";
    case Level::error:
      return "error";
    case Level::fault:
      return "fault";
  }
  return "info";
}

Logger::Logger(std::string category) : category_(std::move(category)) {}

void Logger::debug(std::string_view message) const {
  write(Level::debug, message);
}
void Logger::info(std::string_view message) const {
  write(Level::info, message);
}
void Logger::notice(std::string_view message) const {
  write(Level::notice, message);
}
void Logger::error(std::string_view message) const {
  write(Level::error, message);
}
void Logger::fault(std::string_view message) const {
  write(Level::fault, message);
}

void Logger::write(Level level, std::string_view message) const {
  {
    std::lock_guard lock(sinkMutex());
    if (currentSink()) {
      currentSink()(level, category_, message);
      return;
    }
  }
  openSyslogOnce();
  syslog(syslogPriority(level), "[%s] %.*s", category_.c_str(), static_cast<int>(message.size()), message.data());
  if (environmentFlag("RAVONOTES_LOG_STDERR")) {
    std::fprintf(stderr, "%s [%s] %.*s\n", std::string(levelName(level)).c_str(), category_.c_str(),
                 static_cast<int>(message.size()), message.data());
  }
}

std::string privateValue(std::string_view value) {
  static const bool reveal = environmentFlag("RAVONOTES_LOG_PRIVATE");
  return reveal ? std::string(value) : std::string("<private>");
}

void setSink(Sink sink) {
  std::lock_guard lock(sinkMutex());
  currentSink() = std::move(sink);
}

}  // namespace ravo::log
