#include "RavoNotesCore/Crypto/Digest.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <stdexcept>

#include "RavoNotesCore/Support/Random.h"

namespace ravo::crypto {
namespace {

[[noreturn]] void throwOpenSSL(const char* what) {
  unsigned long code = ERR_get_error();
  char buffer[256] = {0};
  if (code != 0) ERR_error_string_n(code, buffer, sizeof buffer);
  throw std::runtime_error(std::string(what) + (code ? std::string(": ") + buffer : std::string()));
}

}  // namespace

struct Sha256::Impl {
  EVP_MD_CTX* context = nullptr;
};

Sha256::Sha256() : impl_(new Impl) {
  impl_->context = EVP_MD_CTX_new();
  if (impl_->context == nullptr || EVP_DigestInit_ex(impl_->context, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(impl_->context);
    delete impl_;
    throwOpenSSL("SHA-256 initialisation failed");
  }
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(impl_->context);
  delete impl_;
}

void Sha256::update(const void* data, std::size_t size) {
  if (size == 0) return;
  if (EVP_DigestUpdate(impl_->context, data, size) != 1) throwOpenSSL("SHA-256 update failed");
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(impl_->context, digest.data(), &length) != 1 || length != digest.size()) {
    throwOpenSSL("SHA-256 finish failed");
  }
  return digest;
}

Sha256Digest sha256(std::string_view data) {
  Sha256 hasher;
  hasher.update(data);
  return hasher.finish();
}

std::string hexLower(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.resize(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 0x0F];
  }
  return out;
}

std::string sha256Hex(std::string_view data) {
  return hexLower(sha256(data));
}

void randomBytes(void* out, std::size_t size) {
  systemRandom().fill(out, size);
}

std::vector<std::uint8_t> randomBytes(std::size_t size) {
  std::vector<std::uint8_t> out(size);
  randomBytes(out.data(), size);
  return out;
}

std::string uuidFromRandomBytes(std::array<std::uint8_t, 16> bytes) {
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

std::string randomUUID() {
  std::array<std::uint8_t, 16> bytes{};
  randomBytes(bytes.data(), bytes.size());
  return uuidFromRandomBytes(bytes);
}

}  // namespace ravo::crypto
