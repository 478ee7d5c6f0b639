// The application socket: the server and the client in one process, over a
// socket in a temporary library folder. The handler is a fake.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "RavoNotesAutomation/AppSocket/AppSocket.h"
#include "RavoNotesAutomation/AppSocket/AppSocketClient.h"
#include "RavoNotesAutomation/AppSocket/AppSocketServer.h"
#include "TestSupport/FakeAppHandler.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using namespace std::chrono_literals;

using FakeHandler = testing::FakeAppHandler;

class AppSocketTest : public ::testing::Test {
 protected:
  AppSocketTest() { std::filesystem::create_directories(paths.root()); }
  ~AppSocketTest() override { handler->release(); }

  std::string path() const { return AppSocket::socketPath(paths, sockets()); }
  std::filesystem::path sockets() const { return folder.path() / "run" / "ravonotes"; }

  std::unique_ptr<AppSocketServer> server(std::optional<uid_t> peer = std::nullopt) {
    auto options = AppSocketServer::defaults(path(), sockets(), handler);
    if (peer) options.peerUID = *peer;
    options.handlerTimeout = 300ms;
    return std::make_unique<AppSocketServer>(options);
  }

  AppSocketResponse ask(const std::string& method, std::optional<OpenParams> params = std::nullopt) {
    return AppSocketClient::roundTrip(AppSocketRequest{1, method, std::move(params)}, paths, sockets(), 1000ms, 5000ms);
  }

  std::string failure(const std::string& method) {
    try {
      (void)ask(method).unwrap();
    } catch (const AutomationError& error) {
      return std::string(rawValue(error.code)) + ": " + error.message;
    }
    return "(answered)";
  }

  // Sends raw bytes and returns everything the server writes back.
  std::string exchange(const std::string& bytes) {
    auto connected = AppSocket::connect(path(), 1000ms);
    auto fd = std::move(std::get<fs::UniqueFd>(connected));
    (void)AppSocket::sendAll(bytes, fd.get(), std::nullopt);
    ::shutdown(fd.get(), SHUT_WR);
    std::string reply;
    char buffer[4096];
    ssize_t count;
    while ((count = ::recv(fd.get(), buffer, sizeof buffer, 0)) > 0) reply.append(buffer, count);
    return reply;
  }

  testing::TemporaryDirectory folder;
  AppPaths paths{folder.path() / "Library"};
  std::shared_ptr<FakeHandler> handler = std::make_shared<FakeHandler>();
};

TEST_F(AppSocketTest, ServerAnswersPingItselfAndHandsOtherRequestsOver) {
  auto running = server();
  running->start();
  EXPECT_EQ(ask("ping"), (AppSocketResponse{1, SelectionResult{}, std::nullopt}));
  EXPECT_TRUE(handler->requests().empty());

  const OpenParams params{"NOTE-1", "Moons", true, false, true, std::nullopt, 5, 3};
  EXPECT_EQ(ask("open", params).unwrap(), handler->selection());
  EXPECT_EQ(ask("getSelection").unwrap(), handler->selection());
  ASSERT_EQ(handler->requests().size(), 2u);
  EXPECT_EQ(handler->requests()[0].params, params);

  struct stat info {};
  ASSERT_EQ(::lstat(path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  running->stop();
  EXPECT_NE(::lstat(path().c_str(), &info), 0);
  EXPECT_EQ(::lstat((path() + ".lock").c_str(), &info), 0);  // the lock file stays
  EXPECT_EQ(failure("ping"), "app_unavailable: Ravo Notes is not running with this library");
}

TEST_F(AppSocketTest, AStaleSocketIsNotRunningUnlessItsLockIsHeld) {
  // A socket file nobody listens on, as a crashed application leaves it.
  {
    const auto address = *AppSocket::socketAddress(path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  EXPECT_EQ(failure("ping"), "app_unavailable: Ravo Notes is not running with this library");
  {
    const int lock = ::open((path() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    EXPECT_EQ(failure("ping"), "app_unavailable: Ravo Notes did not answer in time");
    ::close(lock);
  }
  // The next server clears the stale socket and serves.
  auto running = server();
  running->start();
  EXPECT_EQ(failure("ping"), "(answered)");
}

// A server killed outright leaves its socket file and lock file behind; the
// killed process's lock is gone with it, so the tool reports "not running"
// and the next start clears the socket and serves.
TEST_F(AppSocketTest, AKilledServerLeavesNothingThatStopsTheNext) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    try {
      auto running = server();
      running->start();
      const char byte = 'r';
      (void)::write(ready[1], &byte, 1);
      while (true) ::pause();
    } catch (...) {
    }
    ::_exit(1);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(failure("ping"), "(answered)");

  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  struct stat info {};
  ASSERT_EQ(::lstat(path().c_str(), &info), 0);  // left behind
  EXPECT_EQ(failure("ping"), "app_unavailable: Ravo Notes is not running with this library");

  auto next = server();
  next->start();
  EXPECT_EQ(failure("ping"), "(answered)");
}

TEST_F(AppSocketTest, ASecondServerOfTheLibraryIsRefused) {
  auto first = server();
  first->start();
  auto second = server();
  try {
    second->start();
    ADD_FAILURE() << "started twice";
  } catch (const AppSocketStartError& error) {
    EXPECT_EQ(error.kind, AppSocketStartError::Kind::alreadyRunning);
    EXPECT_EQ(error.description(), "another instance already serves this library's socket");
  }
  EXPECT_FALSE(second->isListening());
  EXPECT_EQ(failure("ping"), "(answered)");
}

TEST_F(AppSocketTest, StartRefusesWhatIsNotOurs) {
  testing::writeText(path(), "not a socket");
  try {
    server()->start();
    ADD_FAILURE() << "started";
  } catch (const AppSocketStartError& error) {
    EXPECT_EQ(error.kind, AppSocketStartError::Kind::occupied);
  }
  std::filesystem::remove(path());
  ::chmod((path() + ".lock").c_str(), 0644);
  try {
    server()->start();
    ADD_FAILURE() << "started";
  } catch (const AppSocketStartError& error) {
    EXPECT_EQ(error.kind, AppSocketStartError::Kind::unsafeLockFile);
  }
  ::chmod((path() + ".lock").c_str(), 0600);
  ::chmod(paths.root().c_str(), 0775);
  try {
    server()->start();
    ADD_FAILURE() << "started";
  } catch (const AppSocketStartError& error) {
    EXPECT_EQ(error.kind, AppSocketStartError::Kind::unsafeDirectory);
  }
}

TEST_F(AppSocketTest, LinesAreBoundedAndUnreadableRequestsAnsweredOnce) {
  auto running = server();
  running->start();
  const std::string usage = R"({"error":{"code":"usage","message":"The request could not be read"},"id":0})";
  const auto sorted = [](const std::string& reply) {
    if (reply.empty()) return reply;
    return JSONValue::parse(reply.substr(0, reply.size() - 1)).text(true);
  };
  EXPECT_EQ(sorted(exchange(std::string(AppSocket::maxRequestBytes, 'x') + "\n")), usage);
  EXPECT_EQ(exchange(std::string(AppSocket::maxRequestBytes + 1, 'x') + "\n"), "");
  EXPECT_EQ(sorted(exchange(R"({"id":7,"method":"ping"})"
                            "\n"
                            "trailing bytes")),
            R"({"id":7,"result":{}})");
  EXPECT_EQ(sorted(exchange(R"({"id":7,"method":"ping"})")), R"({"id":7,"result":{}})");  // no line feed, then EOF
  EXPECT_EQ(sorted(exchange(R"({"id":"7","method":"ping"})"
                            "\n")),
            usage);
  EXPECT_TRUE(handler->requests().empty());
}

TEST_F(AppSocketTest, APeerOfAnotherUserIsClosedWithoutAReply) {
  auto running = server(::geteuid() + 1);
  running->start();
  EXPECT_EQ(failure("getSelection"), "app_unavailable: Ravo Notes closed the connection without an answer");
  EXPECT_TRUE(handler->requests().empty());
}

TEST_F(AppSocketTest, AStuckHandlerIsGivenUpOnButPingStillAnswers) {
  auto running = server();
  running->start();
  handler->block();
  EXPECT_EQ(failure("getSelection"), "app_unavailable: Ravo Notes did not answer in time");
  EXPECT_EQ(failure("ping"), "(answered)");
  handler->release();
}

// Replies a tool may meet, from a peer that writes canned bytes.
TEST_F(AppSocketTest, TheClientReadsRepliesStrictly) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"id":1,"result":null,"extra":true})"
       "\n",
       "(answered)"},
      {R"({"id":1,"error":{"code":"note_locked","message":"Note is locked: N"}})"
       "\n",
       "note_locked: Note is locked: N"},
      {R"({"id":1,"error":{"code":"no_such_code","message":"Odd"}})"
       "\n",
       "internal: Odd"},
      {R"({"result":{}})"
       "\n",
       "internal: Ravo Notes sent a reply that could not be read"},
      {R"({"id":1,"result":{"selectionOffset":"3"}})"
       "\n",
       "internal: Ravo Notes sent a reply that could not be read"},
      {"", "app_unavailable: Ravo Notes closed the connection without an answer"},
  };
  for (const auto& [reply, expected] : cases) {
    SCOPED_TRACE(reply);
    std::filesystem::remove(path());
    const auto address = *AppSocket::socketAddress(path());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::thread peer([&, listener] {
      const int fd = ::accept(listener, nullptr, nullptr);
      (void)AppSocket::readLine(fd, AppSocket::maxRequestBytes, std::nullopt);
      (void)AppSocket::sendAll(reply, fd, std::nullopt);
      ::close(fd);
    });
    EXPECT_EQ(failure("getSelection"), expected);
    peer.join();
    ::close(listener);
  }
}

TEST(AppSocketPathTest, LongLibraryPathsUseTheSocketsFolder) {
  const std::filesystem::path sockets = "/run/user/1000/ravonotes";
  const std::string fits = "/" + std::string(AppSocket::maxPathBytes - 10, 'a');  // + "/app.sock" = 107 bytes
  EXPECT_EQ(AppSocket::socketPath(AppPaths(fits), sockets), fits + "/app.sock");
  const std::string longer = fits + "b";
  const std::string hashed = AppSocket::socketPath(AppPaths(longer), sockets);
  EXPECT_EQ(hashed.rfind(sockets.native() + "/", 0), 0u);
  EXPECT_EQ(hashed.size(), sockets.native().size() + 1 + 16 + 5);
  EXPECT_EQ(AppSocket::socketPath(AppPaths(longer + "/x/.."), sockets), hashed);
  EXPECT_EQ(AppSocket::socketsFolder({{"XDG_RUNTIME_DIR", "/run/user/7"}}, "/home/u"), "/run/user/7/ravonotes");
  EXPECT_EQ(AppSocket::socketsFolder({}, "/home/u"), "/home/u/.cache/ravonotes/sockets");

  try {
    (void)AppSocketClient::roundTrip(AppSocketRequest{1, "ping", std::nullopt}, AppPaths(longer),
                                     "/" + std::string(200, 's'), 1000ms, 1000ms);
    ADD_FAILURE() << "connected";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.message, "Could not reach Ravo Notes: the socket path is too long");
  }
}

TEST(AppSocketMessagesTest, OptionalFieldsAreLeftOutAndFlagsAlwaysWritten) {
  EXPECT_EQ(encode(AppSocketRequest{1, "getSelection", std::nullopt}), R"({"id":1,"method":"getSelection"})");
  EXPECT_EQ(encode(AppSocketRequest{2, "open", OpenParams{"N"}}),
            R"({"id":2,"method":"open","params":{"noteId":"N","edit":false,"newWindow":false,"float":false}})");
  EXPECT_EQ(
      decodeRequest(R"({"id":2,"method":"open","params":{"noteId":"N","edit":1,"newWindow":false,"float":false}})"),
      std::nullopt);
  EXPECT_EQ(encode(AppSocketResponse{3, SelectionResult{}, std::nullopt}), R"({"id":3,"result":{}})");
}

}  // namespace
}  // namespace ravo
