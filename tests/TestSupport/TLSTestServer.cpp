#include "TestSupport/TLSTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace ravo::testing {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("test TLS server: " + what);
}

EVP_PKEY* newKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) fail("key generation");
  return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) fail("extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

X509* newCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
  X509* certificate = X509_new();
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  return certificate;
}

}  // namespace

struct TestCertificateAuthority::Material {
  EVP_PKEY* caKey = nullptr;
  X509* caCertificate = nullptr;
  EVP_PKEY* serverKey = nullptr;
  X509* serverCertificate = nullptr;
};

TestCertificateAuthority::TestCertificateAuthority(const std::filesystem::path& folder,
                                                   const std::vector<std::string>& serverNames)
    : caFile_(folder / "ca.pem"), material_(std::make_unique<Material>()) {
  Material& m = *material_;
  m.caKey = newKey();
  m.caCertificate = newCertificate(m.caKey, "Ravo Notes Test CA", 1);
  X509_set_issuer_name(m.caCertificate, X509_get_subject_name(m.caCertificate));
  addExtension(m.caCertificate, m.caCertificate, NID_basic_constraints, "critical,CA:TRUE");
  addExtension(m.caCertificate, m.caCertificate, NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(m.caCertificate, m.caCertificate, NID_subject_key_identifier, "hash");
  if (X509_sign(m.caCertificate, m.caKey, EVP_sha256()) == 0) fail("signing the CA");

  m.serverKey = newKey();
  m.serverCertificate = newCertificate(m.serverKey, serverNames.empty() ? "server" : serverNames.front(), 2);
  X509_set_issuer_name(m.serverCertificate, X509_get_subject_name(m.caCertificate));
  std::string alternatives = "IP:127.0.0.1";
  for (const auto& name : serverNames) alternatives += ",DNS:" + name;
  addExtension(m.serverCertificate, m.caCertificate, NID_basic_constraints, "critical,CA:FALSE");
  addExtension(m.serverCertificate, m.caCertificate, NID_ext_key_usage, "serverAuth");
  addExtension(m.serverCertificate, m.caCertificate, NID_subject_alt_name, alternatives.c_str());
  addExtension(m.serverCertificate, m.caCertificate, NID_authority_key_identifier, "keyid:always");
  if (X509_sign(m.serverCertificate, m.caKey, EVP_sha256()) == 0) fail("signing the server certificate");

  FILE* file = std::fopen(caFile_.c_str(), "w");
  if (file == nullptr) fail("writing ca.pem");
  PEM_write_X509(file, m.caCertificate);
  std::fclose(file);
}

TestCertificateAuthority::~TestCertificateAuthority() {
  X509_free(material_->serverCertificate);
  EVP_PKEY_free(material_->serverKey);
  X509_free(material_->caCertificate);
  EVP_PKEY_free(material_->caKey);
}

bool TLSTestServer::Response::write(std::string_view bytes) {
  auto* ssl = static_cast<SSL*>(ssl_);
  while (!bytes.empty()) {
    const int written = SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool TLSTestServer::Response::send(int status, std::string_view body, const std::vector<std::string>& extraHeaders) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " Test\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n";
  for (const auto& header : extraHeaders) head += header + "\r\n";
  head += "\r\n";
  return write(head) && write(body);
}

void TLSTestServer::Response::sleep(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (!stopping_->load() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TLSTestServer::TLSTestServer(const TestCertificateAuthority& authority, Handler handler)
    : handler_(std::move(handler)) {
  signal(SIGPIPE, SIG_IGN);  // a client that goes away must not end the test
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr) fail("context");
  context_ = context;
  const auto& material = authority.material();
  if (SSL_CTX_use_certificate(context, material.serverCertificate) != 1 ||
      SSL_CTX_use_PrivateKey(context, material.serverKey) != 1) {
    fail("server certificate");
  }
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 64) != 0) {
    fail("listen");
  }
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

TLSTestServer::~TLSTestServer() {
  stopping_ = true;
  acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard guard(threadsLock_);
    threads.swap(threads_);
  }
  for (auto& thread : threads) thread.join();
  close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

int TLSTestServer::connect() const {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port_);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void TLSTestServer::acceptLoop() {
  while (!stopping_) {
    pollfd ready{listener_, POLLIN, 0};
    if (poll(&ready, 1, 20) <= 0) continue;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    std::lock_guard guard(threadsLock_);
    threads_.emplace_back([this, fd] { serve(fd); });
  }
}

void TLSTestServer::serve(int fd) {
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      const int count = SSL_read(ssl, buffer, sizeof buffer);
      if (count <= 0) break;
      head.append(buffer, static_cast<std::size_t>(count));
    }
    if (head.find("\r\n\r\n") != std::string::npos) {
      TestRequest request;
      const auto lineEnd = head.find("\r\n");
      const std::string line = head.substr(0, lineEnd);
      const auto firstSpace = line.find(' ');
      const auto secondSpace = line.find(' ', firstSpace + 1);
      request.method = line.substr(0, firstSpace);
      request.target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
      std::size_t start = lineEnd + 2;
      while (true) {
        const auto end = head.find("\r\n", start);
        if (end == std::string::npos || end == start) break;
        const std::string header = head.substr(start, end - start);
        const auto colon = header.find(':');
        if (colon != std::string::npos) {
          std::string name = header.substr(0, colon);
          for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          std::string value = header.substr(colon + 1);
          value.erase(0, value.find_first_not_of(' '));
          request.headers[name] = value;
        }
        start = end + 2;
      }
      ++requests_;
      Response response;
      response.ssl_ = ssl;
      response.stopping_ = &stopping_;
      handler_(request, response);
    }
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  close(fd);
}

}  // namespace ravo::testing
