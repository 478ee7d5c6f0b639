#include "RavoNotesAutomation/AppSocket/AppSocketServer.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <optional>
#include <random>

#include "RavoNotesAutomation/AppSocket/AppSocket.h"
#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Support/Log.h"

namespace ravo {
namespace {

using Kind = AppSocketStartError::Kind;
using Clock = std::chrono::steady_clock;

constexpr int maxConnections = 16;

const log::Logger& logger() {
  static const log::Logger instance("socket");
  return instance;
}

std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void makeFolders(const std::string& folder) {
  if (folder.empty() || folder == "/") return;
  struct stat info {};
  if (::lstat(folder.c_str(), &info) == 0) return;
  makeFolders(parentOf(folder));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::filesystem::filesystem_error("Could not create the sockets folder", folder,
                                            std::error_code(errno, std::generic_category()));
  }
}

void checkFolder(const std::string& folder, bool isDefault, uid_t owner) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != owner) {
    throw AppSocketStartError(Kind::unsafeDirectory, folder);
  }
  if (isDefault && (info.st_mode & 07777) != 0700) {
    if (::chmod(folder.c_str(), 0700) != 0 || ::lstat(folder.c_str(), &info) != 0) {
      throw AppSocketStartError(Kind::unsafeDirectory, folder);
    }
  }
  if ((info.st_mode & 0022) != 0) throw AppSocketStartError(Kind::unsafeDirectory, folder);
  const std::string parent = parentOf(folder);
  struct stat above {};
  if (::stat(parent.c_str(), &above) != 0 || !S_ISDIR(above.st_mode) || (above.st_uid != owner && above.st_uid != 0) ||
      ((above.st_mode & 0022) != 0 && (above.st_mode & S_ISVTX) == 0)) {
    throw AppSocketStartError(Kind::unsafeDirectory, parent);
  }
}

int openLockFile(const std::string& lockPath, uid_t owner) {
  int fd = ::open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);  // whatever the creation mask was
    } else if (errno == EEXIST) {
      fd = ::open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    }
  }
  if (fd < 0) throw AppSocketStartError("open lock", errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != owner || (info.st_mode & 07777) != 0600) {
    ::close(fd);
    logger().error("lock file refused: not a regular file of this user with mode 0600");
    throw AppSocketStartError(Kind::unsafeLockFile, lockPath);
  }
  for (int attempt = 1;; ++attempt) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    const int error = errno;
    if (error == EINTR) {
      --attempt;
      continue;
    }
    if (error != EWOULDBLOCK) {
      ::close(fd);
      throw AppSocketStartError("flock", error);
    }
    if (attempt == 6) {
      ::close(fd);
      throw AppSocketStartError(Kind::alreadyRunning, lockPath.substr(0, lockPath.size() - 5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
}

void removeStagingFolder(const std::string& staging) {
  if (::rmdir(staging.c_str()) != 0 && errno != ENOENT) {
    logger().error("could not remove the staging folder (errno " + std::to_string(errno) + ")");
  }
}

void removeLeftStagingFolders(const std::string& folder, uid_t owner) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.rfind(".sock-", 0) != 0) continue;
    const std::string staging = folder + "/" + name;
    struct stat info {};
    if (::lstat(staging.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != owner) continue;
    ::unlink((staging + "/s").c_str());
    if (::rmdir(staging.c_str()) == 0) {
      logger().notice("removed a staging folder left by an earlier start");
    } else {
      logger().error("could not remove a staging folder (errno " + std::to_string(errno) + ")");
    }
  }
  ::closedir(listing);
}

// Clears what is at the socket path when it is a stale socket of ours.
void clearStaleSocket(const std::string& path, uid_t owner) {
  struct stat before {};
  if (::lstat(path.c_str(), &before) != 0) return;
  if (!S_ISSOCK(before.st_mode) || before.st_uid != owner) throw AppSocketStartError(Kind::occupied, path);
  auto connected = AppSocket::connect(path, std::chrono::milliseconds(500));
  if (std::holds_alternative<fs::UniqueFd>(connected)) throw AppSocketStartError(Kind::alreadyRunning, path);
  const auto failure = std::get<AppSocket::ConnectFailure>(connected);
  using Failure = AppSocket::ConnectFailure::Kind;
  switch (failure.kind) {
    case Failure::refused:
    case Failure::notRunning: {
      struct stat now {};
      if (::lstat(path.c_str(), &now) != 0) return;
      if (now.st_dev != before.st_dev || now.st_ino != before.st_ino) {
        throw AppSocketStartError(Kind::alreadyRunning, path);
      }
      ::unlink(path.c_str());
      return;
    }
    case Failure::busy:
      throw AppSocketStartError(Kind::alreadyRunning, path);
    case Failure::invalidPath:
      throw AppSocketStartError(Kind::pathTooLong, path);
    case Failure::failed:
      throw AppSocketStartError("connect", failure.error);
  }
}

std::string hexSuffix(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

struct Bound {
  int fd;
  dev_t device;
  ino_t inode;
};

Bound bindSocket(const AppSocketServer::Options& options, const std::string& folder) {
  const std::string& path = options.path;
  std::string staging = folder + "/.sock-" + hexSuffix(options.stagingSuffix());
  bool staged = (staging + "/s").size() <= AppSocket::maxPathBytes;
  if (staged) {
    int attempts = 1;
    while (::mkdir(staging.c_str(), 0700) != 0) {
      if (errno != EEXIST) throw AppSocketStartError("mkdir", errno);
      if (++attempts > 8) throw AppSocketStartError("mkdir", EEXIST);
      staging = folder + "/.sock-" + hexSuffix(options.stagingSuffix());
    }
    if (::chmod(staging.c_str(), 0700) != 0) {
      const int error = errno;
      removeStagingFolder(staging);
      throw AppSocketStartError("chmod", error);
    }
  }
  const std::string bindPath = staged ? staging + "/s" : path;
  const auto cleanUp = [&] {
    if (staged) removeStagingFolder(staging);
  };
  const auto address = AppSocket::socketAddress(bindPath);
  if (!address) {
    cleanUp();
    throw AppSocketStartError(Kind::pathTooLong, bindPath);
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    const int error = errno;
    cleanUp();
    throw AppSocketStartError("socket", error);
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0) {
    const int error = errno;
    ::close(fd);
    cleanUp();
    throw AppSocketStartError("bind", error);
  }
  struct stat first {};
  struct stat second {};
  const bool sound = ::lstat(bindPath.c_str(), &first) == 0 && S_ISSOCK(first.st_mode) &&
                     first.st_uid == options.ownUID && ::chmod(bindPath.c_str(), 0600) == 0 &&
                     ::lstat(bindPath.c_str(), &second) == 0 && second.st_dev == first.st_dev &&
                     second.st_ino == first.st_ino && (second.st_mode & 07777) == 0600 &&
                     ::listen(fd, maxConnections) == 0;
  if (!sound) {
    ::close(fd);
    ::unlink(bindPath.c_str());
    cleanUp();
    throw AppSocketStartError(Kind::occupied, bindPath);
  }
  if (staged) {
    if (options.renameExclusive(bindPath, path) != 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(bindPath.c_str());
      cleanUp();
      if (error == ENOTSUP || error == EINVAL) throw AppSocketStartError(Kind::unsupportedVolume, path);
      if (error == EEXIST) throw AppSocketStartError(Kind::alreadyRunning, path);
      throw AppSocketStartError("rename", error);
    }
    cleanUp();
  }
  struct stat placed {};
  if (::lstat(path.c_str(), &placed) != 0 || placed.st_dev != first.st_dev || placed.st_ino != first.st_ino) {
    ::close(fd);
    throw AppSocketStartError(Kind::occupied, path);
  }
  return Bound{fd, placed.st_dev, placed.st_ino};
}

}  // namespace

std::string AppSocketStartError::description() const {
  switch (kind) {
    case Kind::alreadyRunning:
      return "another instance already serves this library's socket";
    case Kind::occupied:
      return "a file that is not this app's socket is in the way";
    case Kind::pathTooLong:
      return "the socket path is too long";
    case Kind::unsafeDirectory:
      return "the socket's folder is a link, belongs to someone else or is writable by others";
    case Kind::unsafeLockFile:
      return "the lock file is not a private file (mode 0600) that belongs to you";
    case Kind::unsupportedVolume:
      return "this volume does not support the exclusive rename the socket needs; running without the automation "
             "socket";
    case Kind::system:
      return operation + " failed (errno " + std::to_string(errorNumber) + ")";
  }
  return {};
}

// What connection threads share with the server; it outlives the server
// while a connection or a handler still runs.
struct AppSocketServer::Shared {
  // Constant after construction.
  std::shared_ptr<AppRequestHandler> handler;
  uid_t peerUID = 0;
  std::chrono::milliseconds requestTimeout{};
  std::chrono::milliseconds handlerTimeout{};

  std::mutex lock;
  int running = 0;  // connections being served, stuck handlers included; guarded by lock

  void release() {
    std::lock_guard guard(lock);
    --running;
  }
  void serve(int fd, const std::shared_ptr<Shared>& self);
  AppSocketResponse respond(const AppSocketRequest& request, bool& handedOver, const std::shared_ptr<Shared>& self);
};

// The meeting point of a connection and the handler working for it.
struct Reply {
  std::mutex lock;
  std::condition_variable ready;
  std::optional<AppSocketResponse> value;  // guarded by lock
};

AppSocketResponse AppSocketServer::Shared::respond(const AppSocketRequest& request, bool& handedOver,
                                                   const std::shared_ptr<Shared>& self) {
  if (request.method == "ping") return AppSocketResponse{request.id, SelectionResult{}, std::nullopt};
  auto reply = std::make_shared<Reply>();
  handedOver = true;
  // The handler keeps the connection's place until it returns, even when the
  // connection has given up on it.
  std::thread([self, reply, request] {
    AppSocketResponse response;
    try {
      response = self->handler->handle(request);
    } catch (const std::exception& error) {
      response = AppSocketResponse{request.id, std::nullopt, AppSocketError(ErrorCode::internal, error.what())};
    } catch (...) {
      response = AppSocketResponse{request.id, std::nullopt,
                                   AppSocketError(ErrorCode::internal, "The request could not be handled")};
    }
    {
      std::lock_guard guard(reply->lock);
      reply->value = std::move(response);
    }
    reply->ready.notify_all();
    self->release();
  }).detach();
  std::unique_lock guard(reply->lock);
  if (reply->ready.wait_for(guard, handlerTimeout, [&] { return reply->value.has_value(); })) return *reply->value;
  return AppSocketResponse{request.id, std::nullopt,
                           AppSocketError(ErrorCode::appUnavailable, "Ravo Notes did not answer in time")};
}

void AppSocketServer::Shared::serve(int fd, const std::shared_ptr<Shared>& self) {
  bool handedOver = false;
  const auto line = AppSocket::readLine(fd, AppSocket::maxRequestBytes, Clock::now() + requestTimeout);
  if (line.kind == AppSocket::LineResult::Kind::tooLong) {
    logger().notice("request line over the limit; connection closed");
  } else if (line.kind == AppSocket::LineResult::Kind::line) {
    const auto request = decodeRequest(line.bytes);
    const AppSocketResponse response =
        request ? respond(*request, handedOver, self)
                : AppSocketResponse{0, std::nullopt, AppSocketError(ErrorCode::usage, "The request could not be read")};
    (void)AppSocket::sendAll(encode(response) + "\n", fd, Clock::now() + requestTimeout);
  }
  ::close(fd);
  if (!handedOver) release();
}

AppSocketServer::Options AppSocketServer::defaults(std::string path, std::filesystem::path socketsFolder,
                                                   std::shared_ptr<AppRequestHandler> handler) {
  Options options;
  options.path = std::move(path);
  options.socketsFolder = std::move(socketsFolder);
  options.ownUID = ::geteuid();
  options.peerUID = ::geteuid();
  options.handler = std::move(handler);
  options.renameExclusive = [](const std::string& from, const std::string& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  };
  options.stagingSuffix = [] {
    std::uint32_t value = 0;
    const auto bytes = crypto::randomBytes(sizeof value);
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
  };
  return options;
}

AppSocketServer::AppSocketServer(Options options) : options_(std::move(options)), shared_(std::make_shared<Shared>()) {
  shared_->handler = options_.handler;
  shared_->peerUID = options_.peerUID;
  shared_->requestTimeout = options_.requestTimeout;
  shared_->handlerTimeout = options_.handlerTimeout;
}

AppSocketServer::~AppSocketServer() {
  stop();
}

bool AppSocketServer::isListening() const {
  std::lock_guard guard(lock_);
  return listener_ >= 0;
}

void AppSocketServer::start() {
  std::lock_guard guard(lock_);
  if (listener_ >= 0) return;
  const std::string& path = options_.path;
  if (!AppSocket::socketAddress(path)) throw AppSocketStartError(Kind::pathTooLong, path);
  const std::string folder = parentOf(path);
  const bool isDefault = AppSocket::isInSocketsFolder(path, options_.socketsFolder);
  if (isDefault) makeFolders(folder);
  checkFolder(folder, isDefault, options_.ownUID);

  const int lockFD = openLockFile(path + ".lock", options_.ownUID);
  Bound bound{};
  int wake = -1;
  try {
    removeLeftStagingFolders(folder, options_.ownUID);
    clearStaleSocket(path, options_.ownUID);
    bound = bindSocket(options_, folder);
    wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
      const int error = errno;
      ::close(bound.fd);
      ::unlink(path.c_str());
      throw AppSocketStartError("socket", error);
    }
  } catch (...) {
    ::close(lockFD);
    throw;
  }
  ::fcntl(bound.fd, F_SETFL, ::fcntl(bound.fd, F_GETFL) | O_NONBLOCK);
  listener_ = bound.fd;
  boundDevice_ = bound.device;
  boundInode_ = bound.inode;
  lockFD_ = lockFD;
  wake_ = wake;
  acceptor_ = std::thread([this] { acceptLoop(); });
  logger().notice("automation socket listening");
}

void AppSocketServer::acceptLoop() {
  const int listener = listener_;  // constant while the loop runs
  const int wake = wake_;
  while (true) {
    pollfd ready[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (ready[1].revents != 0) return;
    while (true) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) break;
      AppSocket::setTimeouts(fd, shared_->requestTimeout, shared_->requestTimeout);
      if (!AppSocket::isSameUser(AppSocket::peerUserID(fd), shared_->peerUID)) {
        logger().notice("connection from another user refused");
        ::close(fd);
        continue;
      }
      {
        std::lock_guard guard(shared_->lock);
        if (shared_->running >= maxConnections) {
          logger().notice("too many connections; one refused");
          ::close(fd);
          continue;
        }
        ++shared_->running;
      }
      std::thread([shared = shared_, fd] { shared->serve(fd, shared); }).detach();
    }
  }
}

void AppSocketServer::stop() {
  std::lock_guard guard(lock_);
  if (listener_ < 0) return;
  const std::uint64_t one = 1;
  (void)::write(wake_, &one, sizeof one);
  acceptor_.join();
  ::close(wake_);
  ::close(listener_);
  wake_ = -1;
  listener_ = -1;
  struct stat info {};
  if (::lstat(options_.path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_dev == boundDevice_ &&
      info.st_ino == boundInode_) {
    ::unlink(options_.path.c_str());
  }
  ::close(lockFD_);
  lockFD_ = -1;
}

}  // namespace ravo
