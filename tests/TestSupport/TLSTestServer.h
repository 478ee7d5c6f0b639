#pragma once
// A small HTTPS server on 127.0.0.1 for network tests, with a certificate
// authority made when the test runs.
//
// TestCertificateAuthority makes a fresh CA and one server certificate for
// the given DNS names, and writes the CA's PEM to a file that a client can
// trust in place of the system's store. TLSTestServer accepts connections on
// an ephemeral loopback port, reads one request per connection and hands it
// to the test's handler, each connection on its own thread. The destructor
// stops accepting, wakes sleeping handlers and joins every thread.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ravo::testing {

class TestCertificateAuthority {
 public:
  // Writes "ca.pem" into `folder`.
  TestCertificateAuthority(const std::filesystem::path& folder, const std::vector<std::string>& serverNames);
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  [[nodiscard]] const std::filesystem::path& caFile() const { return caFile_; }

  struct Material;
  [[nodiscard]] const Material& material() const { return *material_; }

 private:
  std::filesystem::path caFile_;
  std::unique_ptr<Material> material_;
};

struct TestRequest {
  std::string method;
  std::string target;                          // "/path?query"
  std::map<std::string, std::string> headers;  // names lower-cased
};

class TLSTestServer {
 public:
  class Response {
   public:
    // Sends bytes as they are; false once the client has gone.
    bool write(std::string_view bytes);
    // A complete response with Content-Length and "Connection: close".
    bool send(int status, std::string_view body, const std::vector<std::string>& extraHeaders = {});
    // Sleeps, waking early when the server stops.
    void sleep(std::chrono::milliseconds duration);

   private:
    friend class TLSTestServer;
    void* ssl_ = nullptr;
    const std::atomic<bool>* stopping_ = nullptr;
  };
  using Handler = std::function<void(const TestRequest&, Response&)>;

  TLSTestServer(const TestCertificateAuthority& authority, Handler handler);
  ~TLSTestServer();
  TLSTestServer(const TLSTestServer&) = delete;
  TLSTestServer& operator=(const TLSTestServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // A new TCP connection to the server (the caller owns the descriptor).
  [[nodiscard]] int connect() const;
  [[nodiscard]] int connections() const { return connections_.load(); }
  [[nodiscard]] int requests() const { return requests_.load(); }

 private:
  void acceptLoop();
  void serve(int fd);

  Handler handler_;
  void* context_ = nullptr;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> requests_{0};
  std::mutex threadsLock_;
  std::vector<std::thread> threads_;  // guarded by threadsLock_
  std::thread acceptor_;
};

}  // namespace ravo::testing
