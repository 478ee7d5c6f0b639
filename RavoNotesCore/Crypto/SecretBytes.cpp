#include "RavoNotesCore/Crypto/SecretBytes.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "RavoNotesCore/Crypto/internal/Randomness.h"

namespace ravo {

void wipeMemory(void* data, std::size_t size) noexcept {
  if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

void wipeString(std::string& text) noexcept {
  wipeMemory(text.data(), text.size());
  text.clear();
}

SymmetricKey SymmetricKey::generate(RandomSource& random) {
  SymmetricKey key;
  internal::drawRandom(random, key.bytes_);
  return key;
}

SymmetricKey SymmetricKey::generate() {
  return generate(systemRandom());
}

std::optional<SymmetricKey> SymmetricKey::fromBytes(ByteView bytes) {
  if (bytes.size() != byteCount) return std::nullopt;
  SymmetricKey key;
  std::copy(bytes.begin(), bytes.end(), key.bytes_.begin());
  return key;
}

SymmetricKey::SymmetricKey(const SymmetricKey& other) noexcept : bytes_(other.bytes_) {}

SymmetricKey& SymmetricKey::operator=(const SymmetricKey& other) noexcept {
  bytes_ = other.bytes_;
  return *this;
}

SymmetricKey::~SymmetricKey() {
  wipeMemory(bytes_.data(), bytes_.size());
}

bool operator==(const SymmetricKey& a, const SymmetricKey& b) noexcept {
  return CRYPTO_memcmp(a.bytes_.data(), b.bytes_.data(), SymmetricKey::byteCount) == 0;
}

}  // namespace ravo
