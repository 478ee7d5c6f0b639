// The HTTPS fetcher against a TLS server on 127.0.0.1. Names resolve through
// a table resolver to public addresses, and the router seam sends the
// connection for each public address to a loopback server, so every packet
// stays on this machine while the guard sees the addresses a real network
// would give. A second server stands for "the private network": a fault in
// the guard shows as a connection to it.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "RavoNotesAutomation/Service/HTTPSFetcher.h"
#include "TestSupport/TLSTestServer.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using testing::TestRequest;
using testing::TLSTestServer;

IPAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return {a, b, c, d};
}

// Answers from a table; "rebind.example" is public on its first lookup and
// loopback afterwards, as a hostile name server would answer.
class RebindingResolver : public HostResolver {
 public:
  std::optional<std::vector<IPAddress>> addresses(const std::string& name) override {
    std::lock_guard guard(lock_);
    ++lookups_[name];
    if (name == "files.example") return std::vector<IPAddress>{v4(93, 184, 216, 34)};
    if (name == "second.example") return std::vector<IPAddress>{v4(93, 184, 216, 35)};
    if (name == "private.example") return std::vector<IPAddress>{v4(10, 0, 0, 7)};
    if (name == "rebind.example") {
      if (lookups_[name] == 1) return std::vector<IPAddress>{v4(93, 184, 216, 36)};
      return std::vector<IPAddress>{v4(127, 0, 0, 1)};
    }
    return std::nullopt;
  }
  int lookups(const std::string& name) {
    std::lock_guard guard(lock_);
    return lookups_[name];
  }

 private:
  std::mutex lock_;
  std::map<std::string, int> lookups_;
};

constexpr std::int64_t testMaxBytes = 1000;

void serveFiles(const TestRequest& request, TLSTestServer::Response& response) {
  const std::string& path = request.target;
  if (path == "/file.txt") {
    response.send(200, "hello", {"Content-Type: text/plain"});
  } else if (path == "/exact") {
    response.send(200, std::string(testMaxBytes, 'x'));
  } else if (path == "/over") {
    response.send(200, std::string(testMaxBytes + 1, 'x'));
  } else if (path == "/over-undeclared") {
    response.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    for (int i = 0; i <= testMaxBytes; i += 100) response.write(std::string(100, 'y'));
  } else if (path.rfind("/hops/", 0) == 0) {
    const int left = std::stoi(path.substr(6));
    if (left == 0) {
      response.send(200, "arrived");
    } else {
      response.send(302, "", {"Location: /hops/" + std::to_string(left - 1)});
    }
  } else if (path == "/to-second") {
    response.send(301, "", {"Location: https://second.example/named"});
  } else if (path == "/to-http") {
    response.send(302, "", {"Location: http://files.example/file.txt"});
  } else if (path == "/to-private") {
    response.send(302, "", {"Location: https://private.example/file.txt"});
  } else if (path == "/to-loopback-literal") {
    response.send(307, "", {"Location: https://127.0.0.1/file.txt"});
  } else if (path == "/to-self") {
    response.send(302, "", {"Location: /file.txt"});
  } else if (path == "/named") {
    response.send(200, "pdf", {"Content-Disposition: attachment; filename=\"report.pdf\""});
  } else if (path == "/404") {
    response.send(404, "missing");
  } else if (path == "/204") {
    response.write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
  } else if (path == "/empty") {
    response.send(200, "");
  } else if (path == "/stalls") {
    response.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nab");
    response.sleep(std::chrono::seconds(10));
  } else if (path == "/trickles") {
    response.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n");
    for (int i = 0; i < 100; ++i) {
      if (!response.write("z")) return;
      response.sleep(std::chrono::milliseconds(50));
    }
  } else {
    response.send(500, "unexpected");
  }
}

class HTTPSFetcherTest : public ::testing::Test {
 protected:
  HTTPSFetcherTest()
      : authority_(folder_.path(), {"files.example", "second.example", "private.example", "rebind.example"}),
        server_(authority_, serveFiles),
        privateServer_(authority_, [](const TestRequest&, TLSTestServer::Response& response) {
          response.send(200, "private data");
        }) {
    fetcher_.maxBytes = testMaxBytes;
    fetcher_.resolver = resolver_;
    fetcher_.gate = std::make_shared<LookupGate>(4);
    fetcher_.certificateAuthorities = authority_.caFile();
    fetcher_.router = [this](sockaddr* address, socklen_t) {
      auto* ipv4 = reinterpret_cast<sockaddr_in*>(address);
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text);
      std::lock_guard guard(lock_);
      connectedTo_.emplace_back(text);
      const bool isPublic = std::string(text).rfind("93.184.216.", 0) == 0;
      ipv4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ipv4->sin_port = htons(isPublic ? server_.port() : privateServer_.port());
    };
  }

  std::string failure(const std::string& url) {
    try {
      (void)fetcher_.fetch(url);
    } catch (const AutomationError& error) {
      return std::string(rawValue(error.code)) + ": " + error.message;
    }
    return "(no failure)";
  }

  std::vector<std::string> connectedTo() {
    std::lock_guard guard(lock_);
    return connectedTo_;
  }

  testing::TemporaryDirectory folder_;
  testing::TestCertificateAuthority authority_;
  TLSTestServer server_;
  TLSTestServer privateServer_;
  std::shared_ptr<RebindingResolver> resolver_ = std::make_shared<RebindingResolver>();
  HTTPSFetcher fetcher_;
  std::mutex lock_;
  std::vector<std::string> connectedTo_;
};

TEST_F(HTTPSFetcherTest, DownloadsBodiesWithTheSuggestedName) {
  struct Case {
    std::string url;
    std::size_t bytes;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"https://files.example/file.txt", 5, "file.txt"},    {"https://files.example/exact", testMaxBytes, "exact"},
      {"https://files.example/named", 3, "report.pdf"},     {"https://files.example/hops/5", 7, "0"},
      {"https://files.example/to-second", 3, "report.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto result = fetcher_.fetch(c.url);
    EXPECT_EQ(result.body.size(), c.bytes);
    EXPECT_EQ(result.suggestedFilename, c.name);
  }
  EXPECT_EQ(privateServer_.connections(), 0);
}

TEST_F(HTTPSFetcherTest, LimitsAndRefusalsFailWithTheirOwnMessages) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://files.example/over", "fetch_failed: Could not fetch the URL (larger than 1000 bytes)"},
      {"https://files.example/over-undeclared", "fetch_failed: Could not fetch the URL (larger than 1000 bytes)"},
      {"https://files.example/hops/6", "fetch_failed: Could not fetch the URL (too many redirects)"},
      {"https://files.example/to-http", "fetch_failed: Could not fetch the URL (redirected to an unsupported address)"},
      {"https://files.example/to-private", "invalid_url: Refusing to fetch a local or private network address"},
      {"https://files.example/to-loopback-literal",
       "invalid_url: Refusing to fetch a local or private network address"},
      {"https://files.example/404", "fetch_failed: Could not fetch the URL (HTTP 404)"},
      {"https://files.example/204", "fetch_failed: Could not fetch the URL (empty response)"},
      {"https://files.example/empty", "fetch_failed: Could not fetch the URL (empty response)"},
      {"https://private.example/file.txt", "invalid_url: Refusing to fetch a local or private network address"},
      {"https://127.0.0.2/x", "invalid_url: Refusing to fetch a local or private network address"},
      {"https://nowhere.example/x", "fetch_failed: Could not fetch the URL (could not resolve nowhere.example)"},
      {"http://files.example/file.txt", "usage: Only https:// URLs are supported"},
  };
  for (const auto& [url, expected] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(failure(url), expected);
  }
  EXPECT_EQ(privateServer_.connections(), 0);
  for (const auto& address : connectedTo()) EXPECT_EQ(address.rfind("93.184.216.", 0), 0u) << address;
}

TEST_F(HTTPSFetcherTest, ARebindingNameServerNeverLeadsToThePrivateNetwork) {
  // The connection goes to the address that was checked: no second lookup.
  EXPECT_EQ(fetcher_.fetch("https://rebind.example/file.txt").body.size(), 5u);
  EXPECT_EQ(resolver_->lookups("rebind.example"), 1);
  // A redirect to the same name is looked up and checked again, and refused.
  EXPECT_EQ(failure("https://rebind.example/to-self"),
            "invalid_url: Refusing to fetch a local or private network address");
  EXPECT_EQ(privateServer_.connections(), 0);
}

TEST_F(HTTPSFetcherTest, APeerRefusedAtConnectGetsNoByte) {
  fetcher_.peerCheck = [](const std::optional<std::string>&) {
    throw NetworkGuardError(NetworkGuardError::Kind::refused);
  };
  EXPECT_EQ(failure("https://files.example/file.txt"),
            "invalid_url: Refusing to fetch a local or private network address");
  EXPECT_TRUE(connectedTo().empty());
  EXPECT_EQ(server_.connections(), 0);
}

TEST_F(HTTPSFetcherTest, AnUntrustedCertificateIsRefused) {
  fetcher_.certificateAuthorities.reset();  // the system's store does not know the test authority
  EXPECT_EQ(failure("https://files.example/file.txt").rfind("fetch_failed: Could not fetch the URL (", 0), 0u);
  EXPECT_EQ(server_.requests(), 0);
}

TEST_F(HTTPSFetcherTest, TheWatchdogStopsAStalledOrEndlessTransfer) {
  fetcher_.requestTimeout = 0.3;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(failure("https://files.example/stalls"), "fetch_failed: Could not fetch the URL (timed out)");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));

  // Never idle, but over the whole budget.
  fetcher_.requestTimeout = 5;
  fetcher_.totalTimeout = 0.5;
  started = std::chrono::steady_clock::now();
  EXPECT_EQ(failure("https://files.example/trickles"), "fetch_failed: Could not fetch the URL (timed out)");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

TEST_F(HTTPSFetcherTest, AStopRequestCancelsTheFetch) {
  std::stop_source stop;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.request_stop();
  });
  try {
    (void)fetcher_.fetch("https://files.example/stalls", stop.get_token());
    ADD_FAILURE() << "not cancelled";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.message, "Could not fetch the URL (cancelled)");
  }
  canceller.join();
}

}  // namespace
}  // namespace ravo
