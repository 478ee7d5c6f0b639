#pragma once
// AppSocketServer: the running application's end of the application socket.
//
// It serves only processes of the same user (SO_PEERCRED), one request line
// (at most 1 MiB) and one reply line per connection, at most 16 connections
// at a time. It answers "ping" itself and hands every other request to an
// AppRequestHandler, waiting for it at most handlerTimeout.
//
// Start, in order: the socket's folder must be a directory of ours that
// nobody else can write to (the sockets folder is created 0700 and its mode
// repaired); an exclusive flock on the lock file (socket path + ".lock",
// a regular 0600 file of ours, never repaired or removed) makes this the only
// server of the library; staging folders and a stale socket left by a crash
// are removed; the socket is bound in a private staging folder, made 0600
// and moved into place with an exclusive rename, so a socket path is never
// briefly open to others and never replaces another process's socket.
//
// Thread use: start and stop from one thread at a time; connections are
// served on threads of the server's own; the handler may be called from
// several of them at once.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "RavoNotesAutomation/AppSocket/AppSocketMessages.h"
#include "RavoNotesCore/Support/Error.h"

namespace ravo {

// Answers the requests the server does not answer itself. The application
// implements it on its main loop; it may take as long as it likes, but the
// connection waits only the server's handlerTimeout.
class AppRequestHandler {
 public:
  virtual ~AppRequestHandler() = default;
  [[nodiscard]] virtual AppSocketResponse handle(const AppSocketRequest& request) = 0;
};

class AppSocketStartError : public Error {
 public:
  enum class Kind { alreadyRunning, occupied, pathTooLong, unsafeDirectory, unsafeLockFile, unsupportedVolume, system };
  AppSocketStartError(Kind kind, std::string path) : kind(kind), path(std::move(path)) {}
  AppSocketStartError(std::string operation, int errorNumber)
      : kind(Kind::system), operation(std::move(operation)), errorNumber(errorNumber) {}
  [[nodiscard]] std::string description() const override;

  Kind kind;
  std::string path;       // every kind but system
  std::string operation;  // system: "open lock", "flock", "connect", "mkdir", "chmod", "socket", "bind", "rename"
  int errorNumber = 0;
};

class AppSocketServer {
 public:
  struct Options {
    std::string path;                     // AppSocket::socketPath of the open library
    std::filesystem::path socketsFolder;  // AppSocket::socketsFolder
    uid_t ownUID;                         // owner of every file and folder the server trusts
    uid_t peerUID;                        // the only user whose connections are served
    std::shared_ptr<AppRequestHandler> handler;
    std::chrono::milliseconds requestTimeout{10'000};
    std::chrono::milliseconds handlerTimeout{20'000};
    // Moves the staged socket into place only when nothing is there.
    std::function<int(const std::string& from, const std::string& to)> renameExclusive;
    std::function<std::uint32_t()> stagingSuffix;
  };
  // The options of a server for this process's user, with the system's
  // exclusive rename and random staging names.
  [[nodiscard]] static Options defaults(std::string path, std::filesystem::path socketsFolder,
                                        std::shared_ptr<AppRequestHandler> handler);

  explicit AppSocketServer(Options options);
  ~AppSocketServer();
  AppSocketServer(const AppSocketServer&) = delete;
  AppSocketServer& operator=(const AppSocketServer&) = delete;

  // Starts listening; does nothing while listening. Throws AppSocketStartError
  // or std::filesystem::filesystem_error; a failed start holds nothing.
  void start();
  // Stops listening and removes the socket file this server bound (a socket
  // another process has put there since stays). Idempotent.
  void stop();
  [[nodiscard]] bool isListening() const;

 private:
  struct Shared;
  void acceptLoop();

  Options options_;
  std::shared_ptr<Shared> shared_;
  // Guarded by lock_.
  mutable std::mutex lock_;
  int listener_ = -1;
  int wake_ = -1;  // eventfd that ends the accept loop
  int lockFD_ = -1;
  dev_t boundDevice_ = 0;
  ino_t boundInode_ = 0;
  std::thread acceptor_;
};

}  // namespace ravo
