#pragma once
// AES-256-GCM over OpenSSL EVP with 12-byte nonces and 16-byte tags: the one
// primitive under every sealing format. One object holds one key and one
// cipher context, reused for every call; not thread-safe.
#include <cstddef>
#include <cstdint>
#include <span>

#include "RavoNotesCore/Crypto/SecretBytes.h"

namespace ravo::internal {

inline constexpr std::size_t gcmNonceSize = 12;
inline constexpr std::size_t gcmTagSize = 16;
// nonce + tag: the overhead of one combined box.
inline constexpr std::size_t gcmBoxOverhead = gcmNonceSize + gcmTagSize;

class AesGcm {
 public:
  explicit AesGcm(const SymmetricKey& key);
  ~AesGcm();
  AesGcm(const AesGcm&) = delete;
  AesGcm& operator=(const AesGcm&) = delete;

  // Encrypts plaintext into ciphertextOut (plaintext.size() bytes) and writes
  // the tag into tagOut. The output may be the input. Throws
  // CryptoError::malformed if the library refuses.
  void seal(const std::uint8_t* nonce, ByteView aad, ByteView plaintext, std::uint8_t* ciphertextOut,
            std::uint8_t* tagOut);

  // Decrypts into plaintextOut (ciphertext.size() bytes). Returns false when
  // the tag does not match; plaintextOut is then wiped. Throws
  // CryptoError::malformed for any other refusal.
  [[nodiscard]] bool open(const std::uint8_t* nonce, ByteView aad, ByteView ciphertext, const std::uint8_t* tag,
                          std::uint8_t* plaintextOut);

 private:
  struct Context;
  SymmetricKey key_;
  Context* encrypt_ = nullptr;
  Context* decrypt_ = nullptr;
};

}  // namespace ravo::internal
