#include "RavoNotesCore/Crypto/internal/AesGcm.h"

#include <openssl/evp.h>

#include <limits>

#include "RavoNotesCore/Crypto/CryptoError.h"

namespace ravo::internal {

// Each direction keeps its own context, keyed once; each call only sets the nonce.
struct AesGcm::Context {
  EVP_CIPHER_CTX* ctx = nullptr;
  ~Context() { EVP_CIPHER_CTX_free(ctx); }
};

namespace {

[[noreturn]] void refuse() {
  throw CryptoError(CryptoError::Kind::malformed);
}

// EVP takes int lengths; feed long inputs in pieces.
void update(EVP_CIPHER_CTX* ctx, bool encrypting, std::uint8_t* out, const std::uint8_t* in, std::size_t size) {
  constexpr std::size_t step = std::size_t{1} << 30;
  do {
    int piece = static_cast<int>(std::min(size, step));
    int written = 0;
    int ok = encrypting ? EVP_EncryptUpdate(ctx, out, &written, in, piece)
                        : EVP_DecryptUpdate(ctx, out, &written, in, piece);
    if (ok != 1 || written != piece) refuse();
    if (out != nullptr) out += piece;
    in += piece;
    size -= static_cast<std::size_t>(piece);
  } while (size > 0);
}

EVP_CIPHER_CTX* makeContext(const SymmetricKey& key, bool encrypting) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr) refuse();
  int ok = encrypting ? EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.bytes().data(), nullptr)
                      : EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.bytes().data(), nullptr);
  if (ok != 1) {
    EVP_CIPHER_CTX_free(ctx);
    refuse();
  }
  return ctx;
}

}  // namespace

AesGcm::AesGcm(const SymmetricKey& key) : key_(key) {}

AesGcm::~AesGcm() {
  delete encrypt_;
  delete decrypt_;
}

void AesGcm::seal(const std::uint8_t* nonce, ByteView aad, ByteView plaintext, std::uint8_t* ciphertextOut,
                  std::uint8_t* tagOut) {
  if (encrypt_ == nullptr) encrypt_ = new Context{makeContext(key_, true)};
  EVP_CIPHER_CTX* ctx = encrypt_->ctx;
  if (EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce) != 1) refuse();
  if (!aad.empty()) update(ctx, true, nullptr, aad.data(), aad.size());
  if (!plaintext.empty()) update(ctx, true, ciphertextOut, plaintext.data(), plaintext.size());
  int finalLength = 0;
  std::uint8_t scratch[16];
  if (EVP_EncryptFinal_ex(ctx, scratch, &finalLength) != 1 || finalLength != 0) refuse();
  if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(gcmTagSize), tagOut) != 1) refuse();
}

bool AesGcm::open(const std::uint8_t* nonce, ByteView aad, ByteView ciphertext, const std::uint8_t* tag,
                  std::uint8_t* plaintextOut) {
  if (decrypt_ == nullptr) decrypt_ = new Context{makeContext(key_, false)};
  EVP_CIPHER_CTX* ctx = decrypt_->ctx;
  if (EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce) != 1) refuse();
  if (!aad.empty()) update(ctx, false, nullptr, aad.data(), aad.size());
  if (!ciphertext.empty()) update(ctx, false, plaintextOut, ciphertext.data(), ciphertext.size());
  std::uint8_t expected[gcmTagSize];
  std::copy(tag, tag + gcmTagSize, expected);
  if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(gcmTagSize), expected) != 1) refuse();
  int finalLength = 0;
  std::uint8_t scratch[16];
  if (EVP_DecryptFinal_ex(ctx, scratch, &finalLength) == 1) return true;
  wipeMemory(plaintextOut, ciphertext.size());
  return false;
}

}  // namespace ravo::internal
