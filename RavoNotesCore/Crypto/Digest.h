#pragma once
// SHA-256 and secure random bytes over OpenSSL 3 (EVP).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;

[[nodiscard]] Sha256Digest sha256(std::string_view data);
// Lowercase hexadecimal of the SHA-256 of data (64 characters).
[[nodiscard]] std::string sha256Hex(std::string_view data);

// Incremental SHA-256 for files and streams. Not thread-safe.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const void* data, std::size_t size);
  void update(std::string_view data) { update(data.data(), data.size()); }
  // Finishes the digest; the object must not be updated afterwards.
  [[nodiscard]] Sha256Digest finish();

 private:
  struct Impl;
  Impl* impl_;
};

[[nodiscard]] std::string hexLower(const std::uint8_t* bytes, std::size_t size);
template <std::size_t N>
[[nodiscard]] std::string hexLower(const std::array<std::uint8_t, N>& bytes) {
  return hexLower(bytes.data(), N);
}

// Cryptographically secure random bytes; throws std::runtime_error only when
// the system's random source fails.
void randomBytes(void* out, std::size_t size);
[[nodiscard]] std::vector<std::uint8_t> randomBytes(std::size_t size);

// Sixteen random bytes written as a version 4 UUID in upper case
// (XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX, Y one of 8, 9, A, B): the version
// and variant bits are set over what was drawn.
[[nodiscard]] std::string uuidFromRandomBytes(std::array<std::uint8_t, 16> bytes);
// The same, drawn from the system's secure random source.
[[nodiscard]] std::string randomUUID();

}  // namespace ravo::crypto
