#pragma once
// The transport between the ravonotes tool and the running application: a
// Unix-domain stream socket that belongs to the library the application has
// open, one request line and one reply line per connection.
//
// Where the socket lives: "app.sock" in the library folder when that path
// fits a socket address (at most AppPaths::maxSocketPathBytes bytes);
// otherwise a file named by the first 8 bytes of the SHA-256 of the
// library's path (16 hexadecimal digits + ".sock") in the sockets folder,
// $XDG_RUNTIME_DIR/ravonotes (or ~/.cache/ravonotes/sockets without a runtime
// folder). The lock file is the socket path + ".lock"; the application holds
// an exclusive flock on it for as long as it serves.
//
// Stateless functions; each works on the caller's thread and descriptor.
#include <sys/types.h>
#include <sys/un.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo::AppSocket {

using Deadline = std::chrono::steady_clock::time_point;

inline constexpr std::size_t maxPathBytes = AppPaths::maxSocketPathBytes;
inline constexpr std::size_t maxRequestBytes = 1'048'576;
inline constexpr std::size_t maxResponseBytes = 67'108'864;

// The folder for sockets whose library path is too long.
[[nodiscard]] std::filesystem::path socketsFolder(const std::map<std::string, std::string>& environment,
                                                  const std::filesystem::path& home);
[[nodiscard]] std::string socketPath(const AppPaths& paths, const std::filesystem::path& socketsFolder);
[[nodiscard]] bool isInSocketsFolder(const std::string& path, const std::filesystem::path& socketsFolder);
// None when the path is empty or longer than maxPathBytes.
[[nodiscard]] std::optional<sockaddr_un> socketAddress(const std::string& path);

struct ConnectFailure {
  enum class Kind { failed, notRunning, refused, busy, invalidPath };
  Kind kind;
  int error = 0;  // errno, for failed
};
// A connected descriptor in blocking mode, or why not; nothing stays open on
// failure.
[[nodiscard]] std::variant<fs::UniqueFd, ConnectFailure> connect(const std::string& path,
                                                                 std::chrono::milliseconds timeout);

// Whether another process holds the lock of the socket at `path`.
[[nodiscard]] bool isLockHeld(const std::string& path);

// The peer's user id (SO_PEERCRED), or none.
[[nodiscard]] std::optional<uid_t> peerUserID(int fd);
[[nodiscard]] bool isSameUser(std::optional<uid_t> peer, uid_t user);

void setTimeouts(int fd, std::chrono::microseconds receive, std::chrono::microseconds send);

// Milliseconds left for poll: 0 when passed, capped at INT_MAX.
[[nodiscard]] int pollTimeout(Deadline deadline);

// True when every byte was written before the deadline. Never raises SIGPIPE.
// On false, errno is ETIMEDOUT for a passed deadline, else the send error
// (EPIPE or ECONNRESET when the peer hung up).
[[nodiscard]] bool sendAll(std::string_view bytes, int fd, std::optional<Deadline> deadline);

struct LineResult {
  enum class Kind { line, tooLong, timeout, closed };
  Kind kind;
  std::string bytes;  // the line without its line feed, for line
};
// Reads up to the first line feed (bytes after it are dropped). A peer that
// closes after sending bytes without a line feed gives those bytes.
[[nodiscard]] LineResult readLine(int fd, std::size_t maxBytes, std::optional<Deadline> deadline);

}  // namespace ravo::AppSocket
