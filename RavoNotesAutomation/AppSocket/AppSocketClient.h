#pragma once
// The tool's side of the application socket: one request, one reply, every
// transport failure turned into an AutomationError with a fixed message.
#include <chrono>
#include <exception>
#include <filesystem>
#include <string>

#include "RavoNotesAutomation/AppSocket/AppSocketMessages.h"
#include "RavoNotesCore/Library/AppPaths.h"

namespace ravo::AppSocketClient {

inline constexpr std::string_view notRunningMessage = "Ravo Notes is not running with this library";
inline constexpr std::string_view timeoutMessage = "Ravo Notes did not answer in time";
inline constexpr std::string_view closedMessage = "Ravo Notes closed the connection without an answer";

// Connects to the socket of `paths` (sockets folder as AppSocket::socketsFolder
// gives it), checks that the peer is this user, writes the request and reads
// the reply, all within the connect time-out and then the I/O time-out. The
// reply's error is not examined: callers use AppSocketResponse::unwrap.
// Throws AutomationError (app_unavailable for the transport, internal for an
// unreadable reply). Never leaves a descriptor open.
[[nodiscard]] AppSocketResponse roundTrip(const AppSocketRequest& request, const AppPaths& paths,
                                          const std::filesystem::path& socketsFolder,
                                          std::chrono::milliseconds connectTimeout,
                                          std::chrono::milliseconds ioTimeout);

// True for app_unavailable with exactly notRunningMessage.
[[nodiscard]] bool isNotRunning(const std::exception_ptr& error);
[[nodiscard]] bool isNotRunning(const AutomationError& error);

}  // namespace ravo::AppSocketClient
