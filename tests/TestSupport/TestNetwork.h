#pragma once
// A download source for tests of the automation surfaces: one TLS server on
// 127.0.0.1 that "is" files.example at 93.184.216.34, and HTTPS fetchers
// whose resolver and router seams take them there. Every packet stays on
// loopback; the guard still sees the public address.
//
// Header-only: it uses the automation library, which only the automation
// test programs link.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesAutomation/Service/HTTPSFetcher.h"
#include "TestSupport/TLSTestServer.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::testing {

class TestNetwork {
 public:
  TestNetwork()
      : authority_(folder_.path(), {"files.example"}),
        server_(authority_, [](const TestRequest& request, TLSTestServer::Response& response) {
          if (request.target == "/photo.png") {
            response.send(200, "PNGDATA");
          } else if (request.target == "/named") {
            response.send(200, "%PDF", {"Content-Disposition: attachment; filename=\"report.pdf\""});
          } else if (request.target == "/articles/page.html") {
            response.send(200,
                          "<html><head><title>t</title></head><body><h1>Field notes</h1>"
                          "<p>See <a href='more.html'>more</a> and <a href=\"#top\">top</a>.</p>"
                          "<img src='../photo.png'></body></html>",
                          {"Content-Type: text/html; charset=utf-8"});
          } else if (request.target == "/latin1.html") {
            response.send(200, "<p>caf\xE9</p>", {"Content-Type: text/html; charset=iso-8859-1"});
          } else {
            response.send(404, "");
          }
        }) {}

  // A fetcher that reaches files.example on the test server and nothing else.
  [[nodiscard]] std::shared_ptr<HTTPSFetcher> fetcher() {
    class Resolver : public HostResolver {
     public:
      std::optional<std::vector<IPAddress>> addresses(const std::string& name) override {
        if (name == "files.example") return std::vector<IPAddress>{{93, 184, 216, 34}};
        return std::nullopt;
      }
    };
    auto fetcher = std::make_shared<HTTPSFetcher>();
    fetcher->resolver = std::make_shared<Resolver>();
    fetcher->gate = std::make_shared<LookupGate>(4);
    fetcher->certificateAuthorities = authority_.caFile();
    const std::uint16_t port = server_.port();
    fetcher->router = [port](sockaddr* address, socklen_t) {
      auto* ipv4 = reinterpret_cast<sockaddr_in*>(address);
      ipv4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ipv4->sin_port = htons(port);
    };
    return fetcher;
  }

  [[nodiscard]] int connections() const { return server_.connections(); }

 private:
  TemporaryDirectory folder_;
  TestCertificateAuthority authority_;
  TLSTestServer server_;
};

}  // namespace ravo::testing
