#pragma once
// The system-wide "library changed" notification between processes.
//
// A writer posts after its write transaction has committed; every process
// that observes the same channel (the application, the command-line tool, the
// MCP server) is told, its own posts included, and reads what it needs again.
// The notification carries no data, and several posts may reach a handler as
// one delivery: never count deliveries.
//
// On Linux a channel is a file in a per-user folder: $XDG_RUNTIME_DIR/
// "ravonotes-notify" when XDG_RUNTIME_DIR names a folder of this user, else
// /tmp/"ravonotes-notify-<uid>" (created with mode 0700 and refused when it is
// not a private folder of this user). post() rewrites one byte of the file;
// observers watch the folder with inotify. No daemon and no bus take part, so
// a command-line tool posts and observes as well as the application.
//
// Handlers run on one serial delivery thread per process
// ("ravonotes.change-notifier"), one at a time across all observations.
// Thread-safety: a ChangeNotifier holds only its channel and may be shared.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "RavoNotesCore/Database/ObservationToken.h"

namespace ravo {

class ChangeNotifier {
 public:
  static constexpr std::string_view name = "com.quartzfieldhen.quendrel.db-changed";

  explicit ChangeNotifier(std::string channel = std::string(name));

  [[nodiscard]] const std::string& channel() const { return channel_; }

  // Posts the notification. Never fails toward the caller; a failure is logged.
  void post() const;

  // Calls handler on the delivery thread after each delivery until the token
  // is cancelled or destroyed. When the watch cannot be set up, the failure is
  // logged at error level and the returned token observes nothing.
  [[nodiscard]] ObservationToken observe(std::function<void()> handler) const;

  // The folder that holds the channel files for this user (see above).
  [[nodiscard]] static std::filesystem::path channelDirectory();

 private:
  std::string channel_;
};

}  // namespace ravo
