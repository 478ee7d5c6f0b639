#include "RavoNotesAutomation/AppSocket/AppSocketClient.h"

#include <unistd.h>

#include <cstring>

#include "RavoNotesAutomation/AppSocket/AppSocket.h"

namespace ravo::AppSocketClient {
namespace {

AutomationError unavailable(std::string_view message) {
  return AutomationError(ErrorCode::appUnavailable, std::string(message));
}

AutomationError connectError(const AppSocket::ConnectFailure& failure, const std::string& path) {
  using Kind = AppSocket::ConnectFailure::Kind;
  switch (failure.kind) {
    case Kind::notRunning:
      return unavailable(notRunningMessage);
    case Kind::refused:
      // A socket nobody listens on: a crashed application's, unless the
      // lock says one is starting or stuck.
      return unavailable(AppSocket::isLockHeld(path) ? timeoutMessage : notRunningMessage);
    case Kind::busy:
      return unavailable(timeoutMessage);
    case Kind::invalidPath:
      return unavailable("Could not reach Ravo Notes: the socket path is too long");
    case Kind::failed:
      break;
  }
  return unavailable("Could not reach Ravo Notes: " + std::string(std::strerror(failure.error)));
}

}  // namespace

AppSocketResponse roundTrip(const AppSocketRequest& request, const AppPaths& paths,
                            const std::filesystem::path& socketsFolder, std::chrono::milliseconds connectTimeout,
                            std::chrono::milliseconds ioTimeout) {
  const std::string path = AppSocket::socketPath(paths, socketsFolder);
  auto connected = AppSocket::connect(path, connectTimeout);
  if (auto* failure = std::get_if<AppSocket::ConnectFailure>(&connected)) throw connectError(*failure, path);
  const fs::UniqueFd fd = std::move(std::get<fs::UniqueFd>(connected));

  // Only an application of this same user may answer for the library.
  if (!AppSocket::isSameUser(AppSocket::peerUserID(fd.get()), ::geteuid())) throw unavailable(notRunningMessage);

  AppSocket::setTimeouts(fd.get(), ioTimeout, ioTimeout);
  const AppSocket::Deadline deadline = std::chrono::steady_clock::now() + ioTimeout;
  std::string line;
  try {
    line = encode(request) + "\n";
  } catch (...) {
    throw AutomationError(ErrorCode::internal, "The app request could not be encoded");
  }
  if (!AppSocket::sendAll(line, fd.get(), deadline)) {
    // A peer that hung up before reading (an application of another user, or
    // one quitting) is not a slow one.
    if (errno == EPIPE || errno == ECONNRESET) throw unavailable(closedMessage);
    throw unavailable(timeoutMessage);
  }

  AppSocket::LineResult reply = AppSocket::readLine(fd.get(), AppSocket::maxResponseBytes, deadline);
  switch (reply.kind) {
    case AppSocket::LineResult::Kind::closed:
      throw unavailable(closedMessage);
    case AppSocket::LineResult::Kind::timeout:
      throw unavailable(timeoutMessage);
    case AppSocket::LineResult::Kind::tooLong:
      throw AutomationError(ErrorCode::internal, "Ravo Notes sent a reply that is too long");
    case AppSocket::LineResult::Kind::line:
      break;
  }
  auto response = decodeResponse(reply.bytes);
  if (!response) throw AutomationError(ErrorCode::internal, "Ravo Notes sent a reply that could not be read");
  return *response;
}

bool isNotRunning(const AutomationError& error) {
  return error.code == ErrorCode::appUnavailable && error.message == notRunningMessage;
}

bool isNotRunning(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AutomationError& automation) {
    return isNotRunning(automation);
  } catch (...) {
    return false;
  }
}

}  // namespace ravo::AppSocketClient
