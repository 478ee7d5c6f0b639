#include "RavoNotesAutomation/AppSocket/AppSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include "RavoNotesCore/Crypto/Digest.h"

namespace ravo::AppSocket {
namespace {

using Clock = std::chrono::steady_clock;

std::string standardized(const std::filesystem::path& root) {
  std::string text = std::filesystem::absolute(root).lexically_normal().native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

ConnectFailure failure(ConnectFailure::Kind kind, int error = 0) {
  return ConnectFailure{kind, error};
}

}  // namespace

std::filesystem::path socketsFolder(const std::map<std::string, std::string>& environment,
                                    const std::filesystem::path& home) {
  if (const auto runtime = environment.find("XDG_RUNTIME_DIR");
      runtime != environment.end() && !runtime->second.empty() && runtime->second.front() == '/') {
    return std::filesystem::path(runtime->second) / "ravonotes";
  }
  return home / ".cache" / "ravonotes" / "sockets";
}

std::string socketPath(const AppPaths& paths, const std::filesystem::path& folder) {
  const std::string candidate = (paths.root() / std::string(AppPaths::socketFileName)).native();
  if (candidate.size() <= maxPathBytes) return candidate;
  const auto digest = crypto::sha256(standardized(paths.root()));
  return (folder / (crypto::hexLower(digest.data(), 8) + ".sock")).native();
}

bool isInSocketsFolder(const std::string& path, const std::filesystem::path& folder) {
  const std::string prefix = folder.native() + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

std::optional<sockaddr_un> socketAddress(const std::string& path) {
  if (path.empty() || path.size() > maxPathBytes) return std::nullopt;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

int pollTimeout(Deadline deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
}

std::variant<fs::UniqueFd, ConnectFailure> connect(const std::string& path, std::chrono::milliseconds timeout) {
  const auto address = socketAddress(path);
  if (!address) return failure(ConnectFailure::Kind::invalidPath);
  fs::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return failure(ConnectFailure::Kind::failed, errno);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
  const Deadline deadline = Clock::now() + timeout;

  int result = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un));
  while (true) {
    const int error = result == 0 ? 0 : errno;
    if (result == 0 || error == EISCONN) {
      ::fcntl(fd.get(), F_SETFL, flags);
      return fd;
    }
    switch (error) {
      case ENOENT:
        return failure(ConnectFailure::Kind::notRunning);
      case ECONNREFUSED:
        return failure(ConnectFailure::Kind::refused);
      case EINTR:
        break;
      case EAGAIN:
        // The listener's backlog is full: try again until the deadline.
        if (Clock::now() >= deadline) return failure(ConnectFailure::Kind::busy);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        break;
      case EINPROGRESS:
      case EALREADY: {
        pollfd ready{fd.get(), POLLOUT, 0};
        int polled;
        do {
          polled = ::poll(&ready, 1, pollTimeout(deadline));
        } while (polled < 0 && errno == EINTR);
        if (polled <= 0) return failure(ConnectFailure::Kind::busy);
        int pending = 0;
        socklen_t length = sizeof pending;
        ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &pending, &length);
        if (pending == 0) {
          ::fcntl(fd.get(), F_SETFL, flags);
          return fd;
        }
        if (pending == ENOENT) return failure(ConnectFailure::Kind::notRunning);
        if (pending == ECONNREFUSED) return failure(ConnectFailure::Kind::refused);
        if (pending != EAGAIN) return failure(ConnectFailure::Kind::failed, pending);
        if (Clock::now() >= deadline) return failure(ConnectFailure::Kind::busy);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        break;
      }
      default:
        return failure(ConnectFailure::Kind::failed, error);
    }
    result = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un));
  }
}

bool isLockHeld(const std::string& path) {
  fs::UniqueFd fd(::open((path + ".lock").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return false;
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  ::flock(fd.get(), LOCK_UN);
  return false;
}

std::optional<uid_t> peerUserID(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
  return credentials.uid;
}

bool isSameUser(std::optional<uid_t> peer, uid_t user) {
  return peer && *peer == user;
}

void setTimeouts(int fd, std::chrono::microseconds receive, std::chrono::microseconds send) {
  const auto value = [](std::chrono::microseconds duration) {
    return timeval{static_cast<time_t>(duration.count() / 1'000'000),
                   static_cast<suseconds_t>(duration.count() % 1'000'000)};
  };
  const timeval receiving = value(receive);
  const timeval sending = value(send);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &receiving, sizeof receiving);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sending, sizeof sending);
}

bool sendAll(std::string_view bytes, int fd, std::optional<Deadline> deadline) {
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    if (deadline) {
      pollfd ready{fd, POLLOUT, 0};
      const int polled = ::poll(&ready, 1, pollTimeout(*deadline));
      if (polled == 0) {
        errno = ETIMEDOUT;
        return false;
      }
      if (polled < 0) {
        if (errno == EINTR) continue;
        return false;
      }
    }
    const ssize_t written = ::send(fd, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    offset += static_cast<std::size_t>(written);
  }
  return true;
}

LineResult readLine(int fd, std::size_t maxBytes, std::optional<Deadline> deadline) {
  using Kind = LineResult::Kind;
  std::string line;
  std::string block(65'536, '\0');
  while (true) {
    if (deadline) {
      pollfd ready{fd, POLLIN, 0};
      const int polled = ::poll(&ready, 1, pollTimeout(*deadline));
      if (polled == 0) return {Kind::timeout, {}};
      if (polled < 0) {
        if (errno == EINTR) continue;
        return {Kind::closed, {}};
      }
    }
    const ssize_t count = ::recv(fd, block.data(), block.size(), 0);
    if (count < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return {Kind::timeout, {}};
      return {Kind::closed, {}};
    }
    if (count == 0) {
      if (line.empty()) return {Kind::closed, {}};
      return {Kind::line, std::move(line)};
    }
    const std::string_view received(block.data(), static_cast<std::size_t>(count));
    const std::size_t feed = received.find('\n');
    if (feed != std::string_view::npos) {
      line.append(received.substr(0, feed));
      if (line.size() > maxBytes) return {Kind::tooLong, {}};
      return {Kind::line, std::move(line)};
    }
    line.append(received);
    if (line.size() > maxBytes) return {Kind::tooLong, {}};
  }
}

}  // namespace ravo::AppSocket
