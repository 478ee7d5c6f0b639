#pragma once
// Random sources and byte helpers for the sealing-format tests.
#include <openssl/evp.h>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Support/Random.h"

namespace ravo::testing {

// A repeatable stream: SHA-256(seed, block number) blocks, so that sealed
// bytes can be frozen in known-answer tests.
class SeededRandom final : public RandomSource {
 public:
  explicit SeededRandom(std::string seed) : seed_(std::move(seed)) {}
  void fill(void* out, std::size_t size) override {
    std::lock_guard lock(mutex_);
    auto* bytes = static_cast<std::uint8_t*>(out);
    for (std::size_t i = 0; i < size; ++i) {
      if (used_ == block_.size()) {
        block_ = crypto::sha256(seed_ + ":" + std::to_string(counter_++));
        used_ = 0;
      }
      bytes[i] = block_[used_++];
    }
  }

 private:
  std::mutex mutex_;
  std::string seed_;
  std::uint64_t counter_ = 0;
  crypto::Sha256Digest block_{};
  std::size_t used_ = block_.size();
};

// Fails every draw, as a broken system source would.
class FailingRandom final : public RandomSource {
 public:
  void fill(void*, std::size_t) override { throw std::runtime_error("no entropy"); }
};

inline std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

inline std::vector<std::uint8_t> fromHex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

inline std::string hexOf(ByteView bytes) {
  return crypto::hexLower(bytes.data(), bytes.size());
}

inline SymmetricKey keyFromSeed(const std::string& seed) {
  auto digest = crypto::sha256(seed);
  return *SymmetricKey::fromBytes(digest);
}

// An independent AES-256-GCM open over EVP, for checking the formats' layout
// against the primitive itself. Empty optional on a tag mismatch.
inline std::optional<std::vector<std::uint8_t>> referenceOpen(ByteView key, ByteView nonce, ByteView aad,
                                                              ByteView ciphertext, ByteView tag) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::vector<std::uint8_t> out(ciphertext.size() + 16);
  int length = 0;
  bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.data(), nonce.data()) == 1 &&
            EVP_DecryptUpdate(ctx, nullptr, &length, aad.data(), static_cast<int>(aad.size())) == 1 &&
            EVP_DecryptUpdate(ctx, out.data(), &length, ciphertext.data(), static_cast<int>(ciphertext.size())) == 1;
  std::vector<std::uint8_t> expectedTag(tag.begin(), tag.end());
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, expectedTag.data()) == 1;
  int finalLength = 0;
  ok = ok && EVP_DecryptFinal_ex(ctx, out.data() + length, &finalLength) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  out.resize(ciphertext.size());
  return out;
}

}  // namespace ravo::testing
